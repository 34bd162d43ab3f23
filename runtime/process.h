// Starting the suite's other programs: the process launcher and the launchers of the plot
// program, text and image editors, data browser and help viewer.
//
// This platform has no windows or consoles in the sense of the flags below, so they map as
// follows: kSpawnWait waits with waitpid; a process is detached (started in a new session
// with setsid, so it has no controlling terminal and outlives the host's terminal) unless
// kSpawnKeepConsole is given; the window and cursor flags (hidden, normal, minimized, busy
// cursor) have no meaning here and are accepted and ignored.
#pragma once

namespace dibx {

// Flag bits of spawn().
enum SpawnFlag : int {
  kSpawnWait = 1,          // wait for the end; the exit code becomes last_process()
  kSpawnHidden = 2,        // window flag (ignored here; chooses the interpreter in the old method)
  kSpawnNormal = 4,        // window flag (ignored here)
  kSpawnDirect = 8,        // old method: start without the interpreter
  kSpawnShell = 16,        // always run through the command interpreter
  kSpawnKeepConsole = 32,  // stay in the host's session (set for interpreter commands)
  kSpawnMinimized = 64,    // window flag (ignored here)
  kSpawnBusyOff = 128,     // cursor flag (ignored here)
  kSpawnBusyOn = 256,      // cursor flag (ignored here)
};

// How spawn() runs `command`: 1 directly, 0 through the interpreter, -1 through the
// interpreter without its first word ("call"). The first word ends at a blank, tab, "<", ">"
// or the end: class 0 when it contains ".bat" or ".BAT" or is one of copy, del, dir, echo,
// erase, ren, set, start (any case); -1 when it is "call"; 1 otherwise. kSpawnShell in
// `flags` gives 0.
int command_class(const char* command, int flags);

// Starts `command`; returns 0 on success, -1 when no process could be started (a missing
// program, an empty command). Redirections "<name", ">name" and ">>name" (blanks allowed after
// the operator; outside double quotes) are taken out of the command and applied to the
// child's standard input and output: input only from an existing file, output created when
// missing and truncated, or appended for ">>"; a redirection file that cannot be opened
// leaves that stream as it is. A class-1 command starts directly, without any shell: it is
// split into arguments at blanks and tabs, double quotes grouping (and being removed), and the
// program is looked up on PATH. Other commands run as `<interpreter> -c <command>`, the
// interpreter being $COMSPEC when set, else /bin/sh. With VORTA_SPAWN_NEW set to 0 the older
// method runs instead: the interpreter is used when waiting without kSpawnDirect, or when not
// waiting with kSpawnHidden and without kSpawnDirect, and redirections are left in the command
// (the interpreter applies them). VORTA_SPAWN_DEBUG non-zero logs
// "spawn: cmd=%s, flag=%d" and ", direct=%d\n" (the class) or ", method=old\n".
int spawn(const char* command, int flags);

// spawn() that waits (with kSpawnWait) at most `seconds` when that is positive: a process
// still running then is killed (SIGKILL; with its process group unless kSpawnKeepConsole, the
// process leading a session of its own) and reaped, last_process() is 137, and the answer is
// 1. Otherwise as spawn().
int spawn_waiting_at_most(const char* command, int flags, double seconds);

// Ends (SIGKILL) the process group of the child that spawn_waiting_at_most or spawn with
// kSpawnWait is waiting for now, when it leads a session of its own; nothing otherwise.
// Async-signal-safe: the command-line host calls it from the handlers of the signals that end
// it, so that a solver never outlives the run that started it.
void end_waited_child() noexcept;

// After a start without waiting: the new process's id (there are no process handles here, so
// both values are the id). After a waited start: the exit code (128 + the signal number when
// a signal ended the process) and 0. After a failed start: 0 and 0.
int last_process() noexcept;
int last_process_id() noexcept;

// Launchers. The program comes from the environment when set (which also replaces the stored
// default for later calls), else from the stored default; its text is split into arguments as
// a class-1 command, and what the caller passes (file, prefix, topic) is appended as single
// arguments that are never split, read as redirections or seen by a shell. The command lines
// below are what VORTA_SPAWN_DEBUG logs. Each returns spawn's answer (0 or -1).
//
// "%s @%s": the plot program (PLOTCMD, default "vizor") and the file.
int launch_plot(const char* file, int flags);
// "%s %s": the editor (VORTA_EDITOR, else EDITOR, default "notepad") and the file.
int launch_editor(const char* file, int flags);
// "%s %s": the image editor (VORTA_IMAGE_EDITOR, else "mspaint") and the file.
int launch_image_editor(const char* file, int flags);
// "%s -tool %s -prefix %s" (or "%s -tool %s" for a null or empty prefix): the data browser
// (VORTA_DATABROWSER, default "vtdatabrowser") and the tool code of `tool`: 0 "tv", 1 "kt",
// 2 "bx", 3 "cg", 4 "sx", 5 "ts"; any other index selects "tv".
int launch_browser_tool(int tool, const char* prefix, int flags);
// "%s -g -prefix %s" or "%s -g".
int launch_browser_g(const char* prefix, int flags);
// "%s -r -prefix %s" or "%s -r".
int launch_browser_r(const char* prefix, int flags);

// Opens a help file: the file (default "traven.hlp" when null or empty) in
// help_directory(program_dir, file), where program_dir is `help_dir` or, when that is null or
// empty, program_directory(). Answers 0 when the file does not exist or nothing could be
// started, 1 after starting: "hh <path>::/<topic>" for a ".chm" file (any case) with a
// non-empty topic, "winhlp32 -mapid <map_id> <path>" for a ".hlp" file with map_id >= 0, and
// otherwise "xdg-open <path>" (this platform's way to open a file with its usual program).
int show_help(const char* help_dir, const char* help_file, const char* topic, int map_id);

// Clears the last-process values and the stored program defaults; for tests.
void reset_process_state();

}  // namespace dibx
