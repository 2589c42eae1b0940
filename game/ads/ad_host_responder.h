// Makes the desktop's simulated ad host answer like the phone's ad SDK: a
// reward video ends with one notice for its slot, a native interstitial closes
// (or fails) with type "120", and the back key's exit request quits.
#pragma once

namespace engine {
struct HostCall;
class SimulatedAdHost;
}  // namespace engine

namespace game {

// The responder itself (the host asks it after each call while its mode is
// complete or fail).
void AnswerLikeAdSdk(const engine::HostCall& call, engine::SimulatedAdHost& host);
// Frames between a show call and its answer (default 30, half a second at 60 fps).
void SetAdAnswerFrames(int frames);
// Installs the responder on the current simulated host, if there is one.
void InstallAdHostResponder();

}  // namespace game
