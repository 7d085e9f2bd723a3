#pragma once

#include <cstddef>
#include <string_view>

namespace vexo {

// A file built into the executable: its name and its bytes. Plain pointers
// keep the generated tables constant-initialized, so they can be read
// during start-up before any dynamic initialization has run.
struct EmbeddedFile {
  std::string_view name;
  const unsigned char* bytes;
  std::size_t size;

  std::string_view data() const {
    return std::string_view(reinterpret_cast<const char*>(bytes), size);
  }
};

}  // namespace vexo
