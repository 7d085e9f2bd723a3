#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "base/error.h"
#include "gui/check_page/access.h"
#include "gui/main_window/page_host.h"
#include "gui/main_window/services.h"
#include "gui/main_window/view.h"
#include "netinfo/info.h"
#include "render/redact.h"

// The main window's decisions: when to update and what to look up, what the
// rows and the status line show, which adapter is shown, what Copy All
// copies, which link opens, how a language is switched. The view draws;
// the services reach the world.
namespace vexo::gui {

// How old the last public lookup may be before an update asks again.
inline constexpr std::chrono::seconds kPublicLookupInterval{30};
// How long a flashed notice stays in the status line.
inline constexpr std::chrono::milliseconds kNoticeDuration{1500};
// How often the automatic refresh looks at the clock.
inline constexpr std::chrono::seconds kAutoRefreshTick{1};
// The interface font when the language names none.
inline constexpr std::string_view kDefaultFontFamily = "Microsoft JhengHei UI";

// The view and the services must outlive the window logic, and so must the
// check page it is connected to.
// The last public address lookup.
struct PublicResult {
  std::string ip;
  Error err;
  std::optional<std::chrono::steady_clock::time_point> at;  // None before the first.
};

// The current language's font family, or the default one.
std::string fontFamily();

// The keys of the adapter selector that move its selection.
enum class AdapterMove { First, Last, Previous, Next };

// The language menu: the languages by name, and the place of the one in use
// (-1 when it is none of them).
struct LanguageMenu {
  std::vector<std::string> names;
  int current = -1;
};

// Every operation runs on the user-interface thread. The window's pages see
// it as their host.
class WindowLogic final : public PageHost {
 public:
  WindowLogic(WindowView& view, const WindowServices& services, app::Options opts);
  WindowLogic(const WindowLogic&) = delete;
  WindowLogic& operator=(const WindowLogic&) = delete;

  // The window's check page, before the window starts; without one the
  // window runs no tests, and Copy All copies the information alone.
  void connect(CheckPageAccess& page) { page_ = &page; }

  // The window has been created: show the options and the texts, start the
  // first update and the automatic refresh. The error tells that the
  // automatic refresh could not start. The same as show() and then
  // startWork().
  Error start();
  // What the window shows before its first paint: the options, the texts
  // and the first update as under way (every row "Loading…"). Nothing is
  // collected or looked up yet, and refreshes wait for startWork().
  void show();
  // Once the window is drawn: the first update's collection and lookup, and
  // the automatic refresh. The error tells that the automatic refresh could
  // not start.
  Error startWork();

  // Re-reads the configuration and updates, forced (the refresh button, F5).
  void refresh();
  // Starts an update unless one is under way. A forced one shows "Loading…"
  // first and always looks the public address up.
  void update(bool forced);
  void retranslate();

  // The user chose an adapter, from the list or by keyboard.
  void selectAdapter(int index);
  // A key of the selector; the focus stays there.
  void moveAdapter(AdapterMove move);
  // What the selector shows: the selected adapter, or that there is none.
  std::string adapterTitle() const;

  void status(const std::string& text) override;
  // Something the user asked for failed: the status line says why until
  // the next text.
  void showFailure(const Error& failure);
  void flash(const std::string& text) override;
  std::string idleText() const;

  void copy(const std::string& text) override;
  // Copies a row's value: what the row shows, `shown`, with the values
  // hidden that the configuration asks.
  void copyRow(std::string_view row, const std::string& shown);
  std::string rowCopyText(std::string_view row, const std::string& shown) const;
  // Copies the information and the last run's report, hiding what the
  // configuration asks, or, when `redacted` (Shift+Copy All), every kind
  // of value that can be hidden.
  void copyAll(bool redacted = false);
  // Saves the information and the last run's report in a file that the
  // user names in the Save dialog, as text or JSON, whole or redacted;
  // like Copy All it waits for a run under way. The file is written on a
  // task; the status line tells how it went.
  void save();
  void openLink();
  // A click on the text of the status line: while that text is the credit,
  // the maker's page opens.
  void clickStatusText();
  void switchLang(const std::string& tag);
  // What the language menu offers now.
  LanguageMenu languageMenu() const;
  // The user chose entry `index` of the language menu. Choosing the
  // language in use changes nothing.
  void chooseLanguage(int index);

  // For the view and the tests.
  const app::Options& opts() const { return opt_; }
  const std::optional<netinfo::Info>& info() const { return info_; }
  // PageHost
  const app::Options& options() const override { return opt_; }
  const netinfo::Info* lastInfo() const override;
  int selectedAdapter() const { return selIdx_; }
  const std::string& interfaceFont() const { return font_; }
  const std::string& title() const { return title_; }
  bool busy() const { return busy_.load(); }

 private:
  // Whether the reports may leave now: the information is in and no run
  // is under way. Otherwise the status line says why, and `again` is
  // called when the run it waits for ends.
  bool reportsReady(const std::function<void()>& again, const char* waitKey,
                    const char* runFirstKey);
  // The information and the last run, with what the configuration hides,
  // or every kind when `redacted`.
  render::Redacted reportValues(bool redacted) const;
  std::string reportTitle(const render::Redacted& shown) const;
  // Copy All's text, which a text file holds too.
  std::string reportText(const render::Redacted& shown) const;

  void applyOptions(app::Options opts);
  void applyFont();
  void applyTitle();
  void showLocal(netinfo::Info info);
  void setAdapters(std::vector<netinfo::Adapter> adapters);
  void showAdapter(int index);
  void selectAdapterKeepFocus(int index);
  void stepAdapter(int step);
  std::string statusTip() const;
  void openURL(const std::string& url);
  // Shows an update as under way; false when one already is.
  bool beginUpdate(bool forced);
  // The collection, and the lookup when it is due, on a task of their own.
  void runUpdate(bool lookupDue);
  void finishUpdate(std::optional<PublicResult> lookup);
  void autoRefreshTick(std::chrono::steady_clock::time_point& last);

  WindowView& view_;
  WindowServices services_;
  CheckPageAccess* page_ = nullptr;
  app::Options opt_;
  std::string font_;
  std::string title_;

  std::optional<netinfo::Info> info_;
  PublicResult public_;
  std::optional<std::chrono::system_clock::time_point> updatedAt_;

  std::vector<netinfo::Adapter> adapters_;
  std::vector<std::string> items_;
  int selIdx_ = 0;
  std::uint32_t selIf_ = 0;
  bool hasSel_ = false;

  // The status line shows the credit.
  bool creditShown_ = false;

  std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> gen_{0};
  std::atomic<std::int64_t> refreshNS_{0};
  // The first update has been shown as under way and waits for
  // startWork() to run it.
  bool firstUpdateHeld_ = false;
  // The status generation of a failure notice that the running update must
  // leave on view when it ends; 0 when there is none.
  std::uint64_t keepNoticeGen_ = 0;
};

}  // namespace vexo::gui
