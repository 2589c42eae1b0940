// The persistent data directory and whole-file reads and writes. Every write is
// atomic: a temporary file in the same folder, flushed to disk, then renamed over
// the old one, so a crash leaves either the old or the new content, never a mix.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Storage {

// Default: $XDG_DATA_HOME/armybattle (an absolute XDG_DATA_HOME only), else
// ~/.local/share/armybattle. An empty `dir` goes back to the default. Setting the
// folder, even to the same one, makes the stored settings read their file again.
void SetDataDir(const std::string& dir);
// The folder, created on demand with its parents. The first call for a folder
// claims it: the process takes an advisory lock (flock on ".lock" in it) that
// it holds until the folder changes or the process ends. A second process on
// a locked folder plays on read-only: every write in the folder is refused
// and the player is told once (ReportNotSaved); so it is when the folder
// itself is a symbolic link. The owner also removes what killed writers left
// in the folder and its real sub-folders (RemoveStaleTempFiles).
std::string DataDir();
// Whether this process may write in the data folder; `why` says why not.
bool DataDirWritable(std::string* why = nullptr);
// Drops this process's lock on the data folder (it is claimed again on use).
void ReleaseDataDir();
// The folder DataDir() stands for, without touching the disk.
std::string ResolveDataDir();
// The folder of the stored settings: the given data folder when one is set,
// else $XDG_CONFIG_HOME/armybattle (an absolute one only), else
// ~/.config/armybattle. Not touched on disk.
std::string ResolveSettingsDir();
// The folder of the per-run log files: `logs` in the given data folder when one
// is set, else $XDG_STATE_HOME/armybattle/logs, else
// ~/.local/state/armybattle/logs. Not touched on disk.
std::string ResolveLogDir();
// `fileName` in that folder, which is made on demand like DataDir().
std::string SettingsPathIn(const std::string& fileName);
// Counts SetDataDir calls, so caches of files in the folder know to drop out.
unsigned DataDirGeneration();
// The folder joined with `fileName`: a separator unless the folder ends with one.
std::string PathIn(const std::string& fileName);

// Replaces `path` with `data`. On failure returns false with a message in
// `error`, removes its temporary file and leaves the old file as it was. The
// file keeps the mode of the file it replaces. Inside the data folder every
// folder on the way is opened from the data folder down without following a
// link (a link there is refused and named); a link at the file's own name is
// replaced, never written through. RemoveFile, RenameFile and CreateFolder
// follow the same rule.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);
// The whole file; nothing when it is missing, not a regular file or unreadable.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr);
// Makes `path` and its missing parents (true when it is already there).
bool CreateFolder(const std::string& path, std::string* error = nullptr);
// True for an existing regular file (a folder of that name is not a file).
bool FileExists(const std::string& path);

// Whether a file is there to be read. Missing: nothing at that path (or a
// path through something that is not a folder). Unreadable: something is
// there that cannot be read as a file (no permission, I/O error, a folder in
// its place); `reason` says which. Callers must not replace an unreadable
// file: it may hold data that only this process cannot see.
enum class FileState { Missing, Readable, Unreadable };
FileState ProbeFile(const std::string& path, std::string* reason = nullptr);

// Removes the temporary files of WriteFileAtomic (".NAME.tmp-XXXXXX") that a
// killed writer left directly in `dir`, when they are older than this process
// (a newer one may belong to a writer running now). Nothing else is touched,
// and a link in the folder's place is not followed.
// Returns how many were removed.
int RemoveStaleTempFiles(const std::string& dir);

// Keeps a file a loader rejected beside it as PATH.bad, first moving earlier
// kept copies up (.bad -> .bad.1 -> ... ), so no kept copy is ever replaced;
// beyond kKeptRejected copies the oldest is removed. With `move` the file is
// renamed (so the next start does not reject it again), else copied from
// `text`; a failed move falls back to the copy. On success `keptAs` is the
// new copy's path.
constexpr int kKeptRejected = 5;
bool KeepRejectedFile(const std::string& path, const std::optional<std::string>& text, bool move,
                      std::string* keptAs = nullptr, std::string* error = nullptr);
// The name of kept copy `index` (0 is the newest, PATH.bad).
std::string KeptRejectedName(const std::string& path, int index);

// A file that exists but cannot be read means nothing is written to it this
// session. Says so once: an error in the log naming the file and the reason,
// and the player-facing notice when one is installed (a window shows it).
void ReportSavingOff(const std::string& path, const std::string& reason);
void SetSavingOffNotice(std::function<void(const std::string& path, const std::string& reason)> notice);
// Why progress is not being saved, for the player-facing notice.
enum class NotSavedKind {
    FolderInUse,    // another process owns the data folder
    FolderRefused,  // the data folder is a link
    WriteFailed,    // a write failed (a full disk); it is retried
};
// Logs (except WriteFailed, which its caller logs) and shows the notice; a
// WriteFailed for a path is shown once until ReportSaved(path). Reports made
// before a notice is installed are shown when it is.
void ReportNotSaved(NotSavedKind kind, const std::string& path, const std::string& reason);
void ReportSaved(const std::string& path);
void SetNotSavedNotice(
    std::function<void(NotSavedKind kind, const std::string& path, const std::string& reason)> notice);

// A write that failed, to be tried again at the next safe moment (a scene
// load, a settings change, the engine's reset at quit). `retry` returns true
// once it has written; until then it stays queued. A key replaces an earlier
// retry of the same key.
void RetryLater(const std::string& key, std::function<bool()> retry);
void RetryPendingWrites();
bool WritePending(const std::string& key);

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path, std::string* error = nullptr);
bool RenameFile(const std::string& from, const std::string& to, std::string* error = nullptr);

// Test hooks for crash tests. `testFailBeforeRename` makes WriteFileAtomic stop
// right before the rename and report failure (the temporary file is removed).
// `testBeforeRename`, when set, is called at that point with the temporary file's
// path, the new content already flushed; a child process can _exit() in it to
// leave the disk exactly as a crash there would.
extern bool testFailBeforeRename;
extern std::function<void(const std::string& tempPath)> testBeforeRename;
// When set and returning an errno value other than 0 for a path, ReadFile and
// ProbeFile fail with that error for it: how tests stand in for a file without
// read permission (tests run as root, who can read anything) or a failing disk.
extern std::function<int(const std::string& path)> testReadError;

}  // namespace engine::Storage
