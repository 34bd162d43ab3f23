#include "runtime/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"

extern char** environ;

namespace dibx {
namespace {

constexpr const char* kToolCodes[] = {"tv", "kt", "bx", "cg", "sx", "ts"};

struct ProcessState {
  int last = 0;
  int last_id = 0;
  std::vector<pid_t> running;  // started without waiting, not yet reaped
  std::string plot_program = "vizor";
  std::string editor = "notepad";
  std::string browser = "vtdatabrowser";
};

ProcessState& state() {
  static ProcessState s;
  return s;
}

// The first word after leading blanks: up to a blank, tab, "<", ">" or the end.
std::string_view first_word(std::string_view command) noexcept {
  command = skip_blanks(command);
  std::size_t n = 0;
  while (n < command.size() && !is_blank(command[n]) && command[n] != '<' && command[n] != '>') ++n;
  return command.substr(0, n);
}

// The command without its leading blanks, first word and the blanks after it.
std::string_view drop_first_word(std::string_view command) noexcept {
  command = skip_blanks(command);
  const std::string_view word = first_word(command);
  return skip_blanks(command.substr(word.size()));
}

struct Redirections {
  std::string input, output;
  bool has_input = false, has_output = false, append = false;
};

// Copies `command` without its redirections (outside double quotes), each replaced by one
// blank, and records them in `r`.
std::string strip_redirections(std::string_view command, Redirections& r) {
  std::string out;
  out.reserve(command.size());
  bool quoted = false;
  for (std::size_t i = 0; i < command.size();) {
    const char c = command[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      out += c;
      ++i;
      continue;
    }
    const bool input = c == '<';
    const bool append = !input && i + 1 < command.size() && command[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < command.size() && is_blank(command[i])) ++i;
    std::string name;
    if (i < command.size() && command[i] == '"') {
      const std::size_t close = command.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? command.size() : close;
      name.assign(command.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? end : end + 1;
    } else {
      while (i < command.size() && !is_blank(command[i]) && command[i] != '<' && command[i] != '>')
        name += command[i++];
    }
    if (input) {
      r.input = std::move(name);
      r.has_input = true;
    } else {
      r.output = std::move(name);
      r.has_output = true;
      r.append = append;
    }
    out += ' ';
  }
  return out;
}

// Splits at blanks and tabs; double quotes group and are removed.
std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false, quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && is_blank(c)) {
      if (in_word) args.push_back(std::move(current));
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(std::move(current));
  return args;
}

struct SpawnResources {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool ok = true;
  SpawnResources() {
    ok = posix_spawn_file_actions_init(&actions) == 0;
    if (ok && posix_spawnattr_init(&attr) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      ok = false;
    }
  }
  SpawnResources(const SpawnResources&) = delete;
  SpawnResources& operator=(const SpawnResources&) = delete;
  ~SpawnResources() {
    if (!ok) return;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

// Reaps children started without waiting that have ended, so they do not linger.
void reap_finished() {
  std::vector<pid_t>& running = state().running;
  for (std::size_t i = 0; i < running.size();) {
    int status = 0;
    const pid_t r = ::waitpid(running[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
    } else {
      running[i] = running.back();
      running.pop_back();
    }
  }
}

// The waited child leading its own process group, 0 when none: read by end_waited_child from
// signal handlers, so it is a lock-free atomic of its own rather than part of ProcessState.
std::atomic<pid_t> waited_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

int fail() {
  state().last = 0;
  state().last_id = 0;
  return -1;
}

// Waits for `pid` without limit (seconds <= 0) or at most `seconds`; a process still running
// then is killed, with its process group when it leads one. 1 when it ended by itself, 0 when
// it was killed, -1 when it could not be waited for.
int wait_for(pid_t pid, int& status, double seconds, bool own_group) {
  bool killed = false;
  if (seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return 1;
      if (done < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    ::kill(own_group ? -pid : pid, SIGKILL);
    killed = true;
  }
  pid_t done = 0;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done != pid ? -1 : killed ? 0 : 1;
}

// Starts `args` (program looked up on PATH) with the redirections; waits with kSpawnWait (at
// most `seconds` when positive: then 1 answers a process that had to be ended).
int start_process(const std::vector<std::string>& args, const Redirections& r, int flags,
                  double seconds = 0) {
  reap_finished();
  if (args.empty() || args[0].empty()) return fail();
  FileDescriptor input(r.has_input ? ::open(r.input.c_str(), O_RDONLY | O_CLOEXEC) : -1);
  FileDescriptor output(
      r.has_output ? ::open(r.output.c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC), 0666)
                   : -1);
  SpawnResources res;
  if (!res.ok) return fail();
  if (input.get() >= 0 && posix_spawn_file_actions_adddup2(&res.actions, input.get(), 0) != 0)
    return fail();
  if (output.get() >= 0 && posix_spawn_file_actions_adddup2(&res.actions, output.get(), 1) != 0)
    return fail();
  const bool own_group = !(flags & kSpawnKeepConsole);
  const bool waited = own_group && (flags & kSpawnWait);
  // A signal that comes between the start of a waited child and its record in waited_group
  // would find no child to end: signals wait (blocked in this thread) until the child is
  // recorded; the child itself starts with the mask as it was.
  struct BlockSignals {
    bool on;
    sigset_t before;
    explicit BlockSignals(bool block) : on(block) {
      sigset_t all;
      sigfillset(&all);
      if (on) on = pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
    }
    BlockSignals(const BlockSignals&) = delete;
    BlockSignals& operator=(const BlockSignals&) = delete;
    ~BlockSignals() { release(); }
    // Lets the signals come (those that came meanwhile are handled now).
    void release() noexcept {
      if (on) pthread_sigmask(SIG_SETMASK, &before, nullptr);
      on = false;
    }
  } blocked(waited);
  short spawn_flags = own_group ? POSIX_SPAWN_SETSID : 0;
  if (blocked.on) {
    spawn_flags |= POSIX_SPAWN_SETSIGMASK;
    if (posix_spawnattr_setsigmask(&res.attr, &blocked.before) != 0) return fail();
  }
  if (spawn_flags != 0 && posix_spawnattr_setflags(&res.attr, spawn_flags) != 0) return fail();
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &res.actions, &res.attr, argv.data(), environ) != 0)
    return fail();
  ProcessState& s = state();
  if (!(flags & kSpawnWait)) {
    s.running.push_back(pid);
    s.last = static_cast<int>(pid);
    s.last_id = static_cast<int>(pid);
    return 0;
  }
  int status = 0;
  if (own_group) waited_group.store(pid);
  blocked.release();
  const int ended = wait_for(pid, status, seconds, own_group);
  waited_group.store(0);
  if (ended < 0) return fail();
  s.last = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  s.last_id = 0;
  return ended ? 0 : 1;
}

std::string interpreter() {
  const char* comspec = env_text("COMSPEC");
  return comspec && comspec[0] ? comspec : "/bin/sh";
}

// Runs `text` as `<interpreter> -c <text>`.
int start_interpreter(std::string_view text, const Redirections& r, int flags, double seconds = 0) {
  return start_process({interpreter(), "-c", std::string(text)}, r, flags, seconds);
}

// command_class() on a view.
int classify(std::string_view command, int flags) {
  if (flags & kSpawnShell) return 0;
  const std::string_view word = first_word(command);
  if (word.find(".bat") != std::string_view::npos || word.find(".BAT") != std::string_view::npos)
    return 0;
  for (const char* builtin : {"copy", "del", "dir", "echo", "erase", "ren", "set", "start"})
    if (equals_nocase(word, builtin)) return 0;
  return word == "call" ? -1 : 1;
}

bool spawn_debug() { return env_get_int("VORTA_SPAWN_DEBUG", 0) != 0; }

int spawn_old_method(std::string_view command, int flags) {
  if (spawn_debug()) log_printf(", method=old\n");
  const Redirections none;
  const int keep = flags | kSpawnKeepConsole;
  if (flags & kSpawnWait) {
    if (flags & kSpawnDirect) return start_process(split_arguments(command), none, keep);
    const std::string_view text = classify(command, 0) == -1 ? drop_first_word(command) : command;
    return start_interpreter(text, none, keep);
  }
  if ((flags & kSpawnHidden) && !(flags & kSpawnDirect))
    return start_interpreter(command, none, keep);
  return start_process(split_arguments(command), none, keep);
}

// Takes the program from `env_name` when set (and keeps it as the new default).
const std::string& program_from(const char* env_name, std::string& stored) {
  if (const char* value = env_text(env_name)) stored = value;
  return stored;
}

// Starts `program` (split as a class-1 command) with `extra` appended as whole arguments.
int launch(const std::string& program, const std::vector<std::string>& extra, int flags) {
  std::vector<std::string> args = split_arguments(program);
  std::string line = program;
  for (const std::string& a : extra) {
    args.push_back(a);
    line += ' ';
    line += a;
  }
  if (spawn_debug()) log_printf("spawn: cmd=%s, flag=%d, direct=1\n", line.c_str(), flags);
  return start_process(args, Redirections(), flags);
}

int launch_browser(std::vector<std::string> args, const char* prefix, int flags) {
  if (prefix && prefix[0]) {
    args.push_back("-prefix");
    args.push_back(prefix);
  }
  return launch(program_from("VORTA_DATABROWSER", state().browser), args, flags);
}

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && equals_nocase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

int command_class(const char* command, int flags) {
  return classify(command ? command : "", flags);
}

int spawn(const char* command, int flags) { return spawn_waiting_at_most(command, flags, 0); }

void end_waited_child() noexcept {
  const pid_t group = waited_group.load();
  if (group > 0) ::kill(-group, SIGKILL);
}

int spawn_waiting_at_most(const char* command, int flags, double seconds) {
  if (!command) return fail();
  const bool debug = spawn_debug();
  if (debug) log_printf("spawn: cmd=%s, flag=%d", command, flags);
  if (env_get_int("VORTA_SPAWN_NEW", 1) == 0) return spawn_old_method(command, flags);
  const int kind = command_class(command, flags);
  if (debug) log_printf(", direct=%d\n", kind);
  Redirections r;
  if (kind == 1) {
    return start_process(split_arguments(strip_redirections(command, r)), r, flags, seconds);
  }
  const std::string_view text = kind == -1 ? drop_first_word(command) : std::string_view(command);
  return start_interpreter(strip_redirections(text, r), r, flags | kSpawnKeepConsole, seconds);
}

int last_process() noexcept { return state().last; }
int last_process_id() noexcept { return state().last_id; }

int launch_plot(const char* file, int flags) {
  return launch(program_from("PLOTCMD", state().plot_program),
                {std::string("@") + (file ? file : "")}, flags);
}

int launch_editor(const char* file, int flags) {
  const char* env_name = env_text("VORTA_EDITOR") ? "VORTA_EDITOR" : "EDITOR";
  return launch(program_from(env_name, state().editor), {file ? file : ""}, flags);
}

int launch_image_editor(const char* file, int flags) {
  const char* program = env_text("VORTA_IMAGE_EDITOR");
  return launch(program ? program : "mspaint", {file ? file : ""}, flags);
}

int launch_browser_tool(int tool, const char* prefix, int flags) {
  const char* code = tool >= 0 && tool <= 5 ? kToolCodes[tool] : kToolCodes[0];
  return launch_browser({"-tool", code}, prefix, flags);
}

int launch_browser_g(const char* prefix, int flags) {
  return launch_browser({"-g"}, prefix, flags);
}

int launch_browser_r(const char* prefix, int flags) {
  return launch_browser({"-r"}, prefix, flags);
}

int show_help(const char* help_dir, const char* help_file, const char* topic, int map_id) {
  const std::string file = help_file && help_file[0] ? help_file : "traven.hlp";
  const std::string base = help_dir && help_dir[0] ? help_dir : program_directory();
  const std::string path = help_directory(base, file.c_str()) + file;
  if (!file_exists(path.c_str())) return 0;
  int started = -1;
  if (ends_with_nocase(file, ".chm") && topic && topic[0])
    started = launch("hh", {path + "::/" + topic}, 0);
  else if (ends_with_nocase(file, ".hlp") && map_id >= 0)
    started = launch("winhlp32", {"-mapid", std::to_string(map_id), path}, 0);
  else
    started = launch("xdg-open", {path}, 0);
  return started == 0 ? 1 : 0;
}

void reset_process_state() { state() = ProcessState(); }

}  // namespace dibx
