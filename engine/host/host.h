// The host platform as the game sees it: void calls into the host (the ad SDK
// of the phone build) by method name, and messages back from the host to a
// named scene object, queued and handed over between frames.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// The host interface takes text and int arguments only.
using HostArg = std::variant<std::string, int>;

class Host {
public:
    virtual ~Host();
    virtual void Call(const std::string& method, const std::vector<HostArg>& args) = 0;
    // Once per frame, before queued messages are delivered; simulated hosts use
    // it to send answers they scheduled.
    virtual void OnFrame() {}
    // Once per frame after everything ran (Phase::EndOfFrame): a host decides
    // here on what the frame asked of it.
    virtual void OnEndOfFrame() {}
};

namespace HostBridge {
// Null (the default, and after Engine::Reset) means no host: game code's calls
// then do nothing.
void SetHost(std::shared_ptr<Host> host);
Host* Get();
// Forwards to the host; does nothing without one.
void Call(const std::string& method, const std::vector<HostArg>& args);

// Queues a message for the scene object `objectName`. It is delivered at the
// next frame (Phase::HostMessages) through GameObject::SendMessage(method, arg);
// a missing object is logged and the message dropped.
void PostMessage(const std::string& objectName, const std::string& method, const std::string& arg);
size_t PendingMessages();
// Delivers what is queued now. The frame hook calls it; tests may too.
void DeliverMessages();
}  // namespace HostBridge

// Text form of an argument list, for logs and dumps: ("a", 1).
std::string FormatHostArgs(const std::vector<HostArg>& args);

// Registers the host module's frame hooks and reset hook (idempotent).
void InstallHost();

}  // namespace engine
