// Start-up of the ad layer. The lead calls RegisterAds() once, after the engine
// modules are installed and the host is set, before the first scene loads.
#pragma once

#include "engine/core/json.h"
#include "game/ads/ad_scheduler.h"

namespace game {

// Component types ("QORBridge", "AdScheduler", "SDKManager", "QORTools",
// "QORTestAds", "LeaderBoardScript") and the code-built templates
// ("AdScheduler", "SDKManager", "Ad/QORTestAds"). Idempotent.
void RegisterAdComponents();

// The scheduler's settings: the asset "Ad/Settings" (its top level, then the
// section of the channel under "channels") and the channel of the command line.
AdSchedulerSettings LoadAdSettings();
// Reads settings from a document of that form; the channel is given.
AdSchedulerSettings AdSettingsFromJson(const engine::Json& doc, Channel channel);

// Creates the persistent AdScheduler (which creates its bridge and consent
// canvas) and SDKManager, if they do not live yet.
void CreateAdSingletons();

// Everything above, the simulated host's responder and the "dump ads" script hook.
void RegisterAds();

}  // namespace game
