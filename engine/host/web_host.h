// The page as the host, for the browser build: the same seam a phone build
// fills over its SDK. Ad and toast calls go first to the page's JavaScript
// object `window.armybattleHost`; when it takes a call (its `call` returns
// true) the page answers later with host notices through
// `Module.armybattleNotice(object, method, json)`. Calls it leaves go to the
// built-in stand-ins (the simulated host), which draw and answer in the game.
#pragma once

#include <memory>
#include <string>

#include "engine/host/simulated_host.h"

namespace engine {

class WebHost : public SimulatedAdHost {
public:
    explicit WebHost(AdHostMode mode) : SimulatedAdHost(mode) {}
    void Call(const std::string& method, const std::vector<HostArg>& args) override;
};

// The arguments as a JSON array, as the page receives them.
std::string HostArgsJson(const std::vector<HostArg>& args);

// Opens an http(s) address in a new browser tab, without a link back to this
// page. False outside the browser build or when the browser refused.
bool OpenInBrowserTab(const std::string& url);

}  // namespace engine
