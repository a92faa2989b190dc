/*
 * Runs a program, or a function in a forked copy of the test, on a pseudo-terminal and feeds its
 * output to libvterm, so that a test can type keys and ask what the screen shows. Nothing reads in
 * the background: the emulator advances only inside readOutput, which the waiting, pumping and
 * pasting calls use, so cells, cursor and flags are as old as the last of those calls. A test
 * therefore sends, waits for a text, and then looks at details. The emulator's own answers go back
 * to the program as if typed. waitExit collects the child once and keeps its status; the
 * destructor kills a child not yet collected.
 */
#include "e2e/pty_terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace folian::e2e {

// Receives libvterm's callbacks for one terminal.
struct PtyCallbacks {
  // Called by libvterm while readOutput feeds it bytes. Properties other than these two are
  // accepted and ignored.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
  // While pasteBracketed has answer_kept_ set, the bytes are collected there and the program sees
  // none of them.
  static void output(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (self->answer_kept_ != nullptr) {
      self->answer_kept_->append(bytes, length);
      return;
    }
    // The result is dropped: an answer to a program that has ended is lost quietly, where send()
    // would throw.
    [[maybe_unused]] const ssize_t n = write(self->master_, bytes, length);
  }
};

namespace {

// Filled by position: the fourth entry is settermprop and the fifth bell. Cells are fetched on
// demand by cell(), so no damage callback is needed. libvterm keeps the pointer, so the table must
// outlive each terminal.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, PtyCallbacks::settermprop, PtyCallbacks::bell,
    nullptr, nullptr, nullptr,
};

// Encodes one code point in one to four bytes. U+2554 (╔) takes the third branch: 0xE2, 0x95,
// 0x94.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

TermColour colourOf(const VTermColor& colour, bool foreground) {
  // The default test must come first: libvterm marks a default colour with an extra flag, and the
  // same value also passes as indexed or RGB.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return {};
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return TermColour::indexed(colour.indexed.idx);
  return {TermColour::Kind::kRgb, 0, colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// A private terminfo directory holding `term` without its `rep` capability.
std::filesystem::path terminfoWithoutRepeat(const std::string& term) {
  char pattern[] = "/tmp/folian-terminfo-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = pattern;
  // With -1, infocmp prints one capability per line, so grep drops `rep` and nothing else. For an
  // unknown type grep gets no lines and fails, which keeps tic from running and makes the whole
  // command fail.
  const std::string command = "infocmp -1 -x '" + term + "' | grep -v '^[[:space:]]*rep=' > '" +
                              (dir / "entry").string() + "' && tic -x -o '" + dir.string() + "' '" +
                              (dir / "entry").string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    // Removed here because the path has not yet reached terminfo_, which is what the destructor
    // cleans up.
    std::filesystem::remove_all(dir);
    throw std::runtime_error("cannot compile a terminfo entry for " + term);
  }
  return dir;
}

// Runs in the child, so the test's own environment stays as it is. options.environment comes last
// and can override or remove anything set above it.
void setChildEnvironment(const PtyOptions& options, const std::filesystem::path& terminfo) {
  setenv("TERM", options.term.c_str(), 1);
  if (!terminfo.empty()) setenv("TERMINFO", terminfo.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("ESCDELAY");
  unsetenv("NO_COLOR");
  // Curses programs may take their size from COLUMNS and LINES; values inherited from the test's
  // shell would then hide the size of the pseudo-terminal.
  unsetenv("COLUMNS");
  unsetenv("LINES");
  for (const auto& [name, value] : options.environment) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

}  // namespace

std::string TermColour::describe() const {
  std::ostringstream out;
  switch (kind) {
    case Kind::kDefault:
      out << "default";
      break;
    case Kind::kIndexed:
      out << "index " << index;
      break;
    case Kind::kRgb:
      out << "rgb(" << int{red} << "," << int{green} << "," << int{blue} << ")";
      break;
  }
  return out.str();
}

PtyTerminal::PtyTerminal(const std::vector<std::string>& argv, const PtyOptions& options) {
  if (argv.empty()) throw std::invalid_argument("PtyTerminal needs a program to run");
  start(
      [&argv] {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // execv searches no PATH, so argv[0] must be a path. It returns only on failure; the
        // message then appears on the emulated screen and start() ends the child with 127.
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
      },
      options);
}

PtyTerminal::PtyTerminal(const std::function<int()>& body, const PtyOptions& options) {
  start(
      [&body] {
        const int status = body();
        // _exit flushes no stdio buffers, hence the explicit flush. It also keeps the child from
        // running the exit handlers it inherited from the test process.
        std::fflush(nullptr);
        _exit(status);
      },
      options);
}

void PtyTerminal::start(const std::function<void()>& in_child, const PtyOptions& options) {
  rows_ = options.rows;
  cols_ = options.cols;
  winsize size{static_cast<unsigned short>(rows_), static_cast<unsigned short>(cols_), 0, 0};
  if (options.without_repeat) terminfo_ = terminfoWithoutRepeat(options.term);
  // Text still buffered at the fork would exist in both processes and be written twice.
  std::fflush(nullptr);
  // The child gets the pseudo-terminal as its controlling terminal and standard streams, with the
  // size already set when it first asks.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
  if (pid_ == 0) {
    setChildEnvironment(options, terminfo_);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    in_child();
    _exit(127);
  }
  // Only the parent has an emulator. What the child writes meanwhile waits in the pseudo-terminal
  // until the first readOutput.
  vterm_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, PtyCallbacks::output, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Comes after the callbacks are set, so that the initial state, such as a visible cursor, is
  // reported through them.
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // A collected child is left alone, as its pid may by now belong to another process.
  if (!exit_status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
  if (!terminfo_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(terminfo_, error);
    if (error)
      std::fprintf(stderr, "cannot remove %s: %s\n", terminfo_.c_str(), error.message().c_str());
  }
}

// Returns once the bytes are written, not when the program has acted on them. A short write goes
// on from where it stopped.
void PtyTerminal::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("typing failed: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

void PtyTerminal::paste(std::string_view text) {
  // The program's request for bracketed paste may still be unread; the emulator must see it first
  // to know whether to put markers around the text.
  while (readOutput(0)) {
  }
  vterm_keyboard_start_paste(vterm_);
  send(text);
  vterm_keyboard_end_paste(vterm_);
}

// Starts and ends an empty paste and looks at the markers: the emulator produces them only if the
// program has asked for them.
bool PtyTerminal::pasteBracketed() {
  while (readOutput(0)) {
  }
  std::string answer;
  answer_kept_ = &answer;
  vterm_keyboard_start_paste(vterm_);
  vterm_keyboard_end_paste(vterm_);
  answer_kept_ = nullptr;
  return !answer.empty();
}

// Feeds what is pending (waiting up to timeout_ms for the first bytes) into the emulator.
// False when nothing came.
bool PtyTerminal::readOutput(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = poll(&fd, 1, timeout_ms);
  // After hangUp the descriptor is -1, which poll ignores, so this just waits out the timeout and
  // returns false.
  if (ready <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    // EIO: the program has closed the terminal (it ended). Avoid spinning on it.
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
  vterm_screen_flush_damage(screen_);
  return true;
}

void PtyTerminal::pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    readOutput(static_cast<int>(left.count()));
  }
  // Takes what is still pending when the time is up, so the screen is current on return.
  while (readOutput(0)) {
  }
}

::testing::AssertionResult PtyTerminal::waitFor(const std::function<bool()>& predicate,
                                                std::string_view what,
                                                std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Everything pending is read before the predicate runs, which lessens the chance of judging a
    // half-drawn screen. The predicate is tried at least once, even with a zero timeout.
    while (readOutput(0)) {
    }
    if (predicate()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= end) break;
    // Returns early when output comes; otherwise the predicate is tried again after 20 ms, which
    // also serves conditions outside the terminal, such as a file's content.
    readOutput(20);
  }
  return ::testing::AssertionFailure() << "timed out waiting for " << what << "; the screen:\n"
                                       << dump();
}

::testing::AssertionResult PtyTerminal::waitForText(int row, int col, std::string_view text,
                                                    std::chrono::milliseconds timeout) {
  // Counts code points, so UTF-8 text matches the cells it covers.
  int cells = 0;
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80 ? 1 : 0;
  std::ostringstream what;
  what << "\"" << text << "\" at " << row << "," << col;
  return waitFor([&] { return this->text(row, col, cells) == text; }, what.str(), timeout);
}

TermCell PtyTerminal::cell(int row, int col) const {
  VTermScreenCell raw{};
  TermCell out;
  // A position outside the screen gives a default TermCell.
  if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &raw) == 0) return out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    appendUtf8(out.text, raw.chars[i]);
  }
  // An empty cell reads as a blank, so columns keep their place in text().
  if (out.text.empty()) out.text = " ";
  out.foreground = colourOf(raw.fg, true);
  out.background = colourOf(raw.bg, false);
  out.bold = raw.attrs.bold != 0;
  out.reverse = raw.attrs.reverse != 0;
  return out;
}

// `length` counts cells, not bytes, and the text is cut at the right edge.
std::string PtyTerminal::text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c < cols_; ++c) out += cell(row, c).text;
  return out;
}

std::string PtyTerminal::rowText(int row) const {
  return text(row, 0, cols_);
}

int PtyTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row;
}

int PtyTerminal::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col;
}

std::string PtyTerminal::dump() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label + rowText(row) + "|\n";
  }
  return out;
}

void PtyTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator is resized before the program is told, so the redraw that follows lands on a
  // screen of the new size.
  vterm_set_size(vterm_, rows, cols);
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground group
}

void PtyTerminal::signal(int sig) {
  // Reaches the child alone, not its process group. Call it before waitExit has collected the
  // child.
  kill(pid_, sig);
}

void PtyTerminal::hangUp() {
  // Closing the master side hangs up the program's terminal. The -1 keeps the destructor from
  // closing the descriptor again, and waitExit still works afterwards.
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<int> PtyTerminal::waitExit(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Reading goes on during the wait because a program blocked on a full terminal buffer would
    // never end.
    while (readOutput(0)) {
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      while (readOutput(0)) {
      }
      // A death by signal is reported as a shell does: SIGKILL, 9, gives 137. On a timeout the
      // result is empty and the child runs on, so the call can be repeated.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    readOutput(20);
  }
}

std::chrono::milliseconds PtyTerminal::cpuTime() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command name (which may hold blanks) are counted from its closing ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) throw std::runtime_error("cannot read /proc/PID/stat");
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // The text after ") " starts with field 3, the state, so the count starts at 3 to match the
  // numbering of fields 14 and 15.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  // At 100 ticks a second, 7 + 5 ticks give 120 ms.
  return std::chrono::milliseconds((utime + stime) * 1000 / ticks);
}

std::chrono::nanoseconds PtyTerminal::scheduledTime() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/schedstat");
  long long nanos = 0;
  // The first number is the time spent on the CPU in nanoseconds, far finer than the ticks
  // cpuTime() works with.
  if (!(stat >> nanos)) throw std::runtime_error("cannot read /proc/PID/schedstat");
  return std::chrono::nanoseconds(nanos);
}

}  // namespace folian::e2e
