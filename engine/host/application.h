// Application-level services of the host platform: opening a web address,
// quitting, network reachability.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

namespace Application {
// Opens an http or https address in the browser. Anything else (other schemes,
// no host, spaces or control characters) is refused with a log line. The
// address is handed to `xdg-open` as one argument of a spawned process, never
// through a shell. Returns whether it was handed over.
bool OpenURL(const std::string& url);
// The check OpenURL applies.
bool IsWebUrl(const std::string& url);
// Opens a page the game ships (an existing regular file, by absolute path) in
// the browser as a file:// address, handed over like OpenURL. Anything else is
// refused with a log line.
bool OpenLocalFile(const std::string& absolutePath);

// Replaces the spawn (tests, headless runs). The opener gets the full argument
// vector ("xdg-open", url) and returns whether it started. Null restores the
// real spawn.
using UrlOpener = std::function<bool(const std::vector<std::string>& argv)>;
void SetUrlOpener(UrlOpener opener);
// Every address handed over, in order (also with the real spawn).
const std::vector<std::string>& OpenedUrls();

// A file dropped on the window: the game decides what it is (a layout).
using FileDropHandler = std::function<void(const std::string& path)>;
void SetFileDropHandler(FileDropHandler handler);
void FileDropped(const std::string& path);

void Quit();
bool quitRequested();

// NotReachable unless SetOnline(true) (the --online flag).
NetworkReachability internetReachability();
void SetOnline(bool online);

// "LinuxPlayer" on the desktop build.
std::string platform();
}  // namespace Application

}  // namespace engine
