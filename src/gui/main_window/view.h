#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// What the main window's logic asks of the window on screen. The view only
// shows what it is told and forwards the user's actions to the logic; it
// decides nothing. Every call comes on the user-interface thread.
namespace vexo::gui {

// The rows of the information page, named by the message keys of their
// labels: two shared rows, then the six rows of the selected adapter.
inline constexpr std::string_view kRowHost = "row.host";
inline constexpr std::string_view kRowPublic = "row.public";
inline constexpr std::string_view kRowLocalIP = "row.local_ip";
inline constexpr std::string_view kRowAdapter = "row.adapter";
inline constexpr std::string_view kRowMAC = "row.mac";
inline constexpr std::string_view kRowGatewayIP = "row.gw_ip";
inline constexpr std::string_view kRowGatewayMAC = "row.gw_mac";
inline constexpr std::string_view kRowDNS = "row.dns";

inline constexpr std::array<std::string_view, 2> kSharedRows{kRowHost, kRowPublic};
inline constexpr std::array<std::string_view, 6> kDetailRows{
    kRowLocalIP, kRowAdapter, kRowMAC, kRowGatewayIP, kRowGatewayMAC, kRowDNS};

class WindowView {
 public:
  virtual ~WindowView() = default;

  virtual void setTitle(const std::string& title) = 0;
  // The row's value and its tooltip; an empty tooltip means none.
  virtual void setRow(std::string_view row, const std::string& text,
                      const std::string& tooltip) = 0;

  // The adapter selector's items, the index of the selected one (0 with
  // an empty list) and the title it shows; the selector repaints.
  virtual void showAdapters(const std::vector<std::string>& items, int selected,
                            const std::string& title) = 0;
  virtual void focusAdapterSelector() = 0;

  // The status line's text. `credit` says that the text is the credit,
  // which the status line draws as a link.
  virtual void setStatus(const std::string& text, bool credit) = 0;
  virtual void setStatusTip(const std::string& tooltip) = 0;

  virtual void setRefreshEnabled(bool enabled) = 0;
  virtual void setAutoRefreshLabel(const std::string& text) = 0;
  // Hidden when `visible` is false; caption and tooltip then do not matter.
  virtual void setLinkButton(bool visible, const std::string& caption,
                             const std::string& tooltip) = 0;
  virtual void setLanguageButton(const std::string& text, const std::string& tooltip) = 0;

  // The interface font's family changed: make the window's font again and
  // drop the fonts the owner-drawn controls keep.
  virtual void setInterfaceFont(const std::string& family) = 0;
  // Every label and button made from a message key takes its text from the
  // current catalog again (copy buttons fitted to their text); the adapter
  // selector takes its tooltip again and repaints, and so do the tabs.
  virtual void relabel() = 0;
  // Texts changed length: lay the current page out again now.
  virtual void layoutCurrentPage() = 0;
};

}  // namespace vexo::gui
