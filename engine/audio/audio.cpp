/*
 * Turns play requests from audio sources into play records, keeps the recent ones and passes each
 * to a replaceable backend, which by default only logs them. Clips, records, the backend and the
 * audio clock live in one state per Context; the listener's pause and volumes live in a second
 * one. A source brings the backend up to date on listener changes before it records a play.
 * Whether a source is still playing is worked out from the audio clock and the clip length,
 * without asking the backend. InstallAudio must run for that clock to advance.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// The backend pointer is used without a null check throughout, so it must always hold an object;
// SetBackend keeps that rule.
struct AudioState {
    std::map<std::string, std::unique_ptr<AudioClip>> clips;
    std::unique_ptr<AudioBackend> backend = std::make_unique<NullAudioBackend>();
    std::vector<AudioPlay> plays;
    // Counts trimmed plays too, so it can exceed plays.size().
    size_t playCount = 0;
    double clock = 0;
    // The listener values last sent to the backend. The volume is kept as it was set, before
    // clamping, so that it compares equal to the listener's own.
    bool lastPause = false;
    float lastVolume = 1.0f;
    bool installed = false;
};

AudioState& S() {
    return Context::Current().Part<AudioState>();
}

// NaN and both infinities become silence: 2.5 gives 1, but infinity gives 0.
float Clamp01OrZero(float v) {
    return std::isfinite(v) ? Mathf::Clamp01(v) : 0.0f;
}

// Dropping a quarter of the list at once spares shifting the whole vector on every play once it is
// full.
void Record(const AudioPlay& p) {
    AudioState& s = S();
    ++s.playCount;
    // Long headless battles play thousands of hits; keep the recent ones.
    if (s.plays.size() >= Audio::kMaxRecordedPlays)
        s.plays.erase(s.plays.begin(),
                      s.plays.begin() + static_cast<std::ptrdiff_t>(Audio::kMaxRecordedPlays / 4));
    s.plays.push_back(p);
    s.backend->Play(p);
}

// Tell the backend about changes of the global listener state.
void SyncListener() {
    // Sends only what differs from the last values sent, so it is cheap enough to run before every
    // play and in every input phase.
    AudioState& s = S();
    if (AudioListener::pause() != s.lastPause) {
        s.lastPause = AudioListener::pause();
        s.backend->SetPaused(s.lastPause);
    }
    if (AudioListener::volume() != s.lastVolume) {
        s.lastVolume = AudioListener::volume();
        s.backend->SetMasterVolume(Clamp01OrZero(s.lastVolume));
    }
}

}  // namespace

// ---------------------------------------------------------------- clips

namespace AudioClips {
// Creates the clip on first request and returns the same pointer afterwards. Each clip has its own
// allocation, so pointers held by sources stay valid as the map grows.
AudioClip* Get(const std::string& name) {
    if (name.empty()) {
        Debug::LogWarning("AudioClips: a clip needs a name");
        return nullptr;
    }
    auto& clips = S().clips;
    auto it = clips.find(name);
    if (it != clips.end()) return it->second.get();
    auto clip = std::make_unique<AudioClip>();
    clip->name = name;
    AudioClip* raw = clip.get();
    clips.emplace(name, std::move(clip));
    return raw;
}

// Updates the shared clip in place, so sources already holding it see the new length. A negative
// or non-finite length leaves the old one; a priority of 300 becomes 256.
AudioClip* Define(const std::string& name, float length, int priority) {
    AudioClip* c = Get(name);
    if (!c) return nullptr;
    if (std::isfinite(length) && length >= 0) c->length = length;
    c->priority = Mathf::Clamp(priority, 0, 256);
    return c;
}
}  // namespace AudioClips

// ---------------------------------------------------------------- backend

void NullAudioBackend::Play(const AudioPlay& play) {
    if (plays_.size() >= Audio::kMaxRecordedPlays)
        plays_.erase(plays_.begin(),
                     plays_.begin() + static_cast<std::ptrdiff_t>(Audio::kMaxRecordedPlays / 4));
    plays_.push_back(play);
}

void NullAudioBackend::StopSource(int sourceId) {
    if (stops_.size() >= Audio::kMaxRecordedPlays) stops_.clear();
    stops_.push_back(sourceId);
}

namespace Audio {
// The old backend is stopped before it is destroyed, and null selects the logging one. The new
// backend gets the listener state at once, because SyncListener reports only changes.
void SetBackend(std::unique_ptr<AudioBackend> backend) {
    AudioState& s = S();
    if (s.backend) s.backend->StopAll();
    s.backend = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
    s.backend->SetPaused(AudioListener::pause());
    s.backend->SetMasterVolume(Clamp01OrZero(AudioListener::volume()));
    s.lastPause = AudioListener::pause();
    s.lastVolume = AudioListener::volume();
}
AudioBackend& Backend() {
    return *S().backend;
}
const std::vector<AudioPlay>& Plays() {
    return S().plays;
}
size_t PlayCount() {
    return S().playCount;
}
void ClearPlays() {
    S().plays.clear();
    S().playCount = 0;
}
// Searches only the plays still kept, so after trimming the result can be lower than the number
// really made.
int CountPlays(const std::string& clip) {
    int n = 0;
    for (auto& p : S().plays)
        if (p.clip == clip) ++n;
    return n;
}
double Clock() {
    return S().clock;
}
}  // namespace Audio

// ---------------------------------------------------------------- AudioSource

bool AudioSource::CanPlay(const char* what) const {
    if (!alive()) return false;
    if (!isActiveAndEnabled()) {
        Debug::LogWarning(std::string("AudioSource.") + what + ": can not play a disabled audio source ('" +
                          name() + "')");
        return false;
    }
    return true;
}

// The scaled volume is clamped before the mix volume applies: volume 0.5 with scale 3 gives 1.5,
// cut to 1, and an effects volume of 0.5 then makes it 0.5. Only a looping Play uses the music
// volume. The listener volume is recorded separately, not multiplied in.
AudioPlay AudioSource::MakePlay(const AudioClip* c, float volumeScale, bool oneShot) const {
    AudioPlay p;
    p.clip = c->name;
    p.clipPtr = c;
    p.sourceId = GetInstanceID();
    p.sourceObject = gameObject ? gameObject->name : std::string();
    p.volume = Clamp01OrZero(Clamp01OrZero(volume) *
                             (std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f));
    p.volume *=
        Clamp01OrZero(!oneShot && loop ? AudioListener::musicVolume() : AudioListener::effectsVolume());
    p.priority = Mathf::Clamp(priority, 0, 256);
    p.loop = !oneShot && loop;
    p.oneShot = oneShot;
    p.muted = mute;
    p.paused = AudioListener::pause();
    p.listenerEnabled = AudioListener::AnyListening();
    p.listenerVolume = Clamp01OrZero(AudioListener::volume());
    p.frame = Time::frameCount();
    p.time = Time::unscaledTime();
    if (Transform* t = transform()) p.position = t->position();
    return p;
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) {
        Debug::LogWarning("PlayOneShot was called with a null AudioClip.");
        return;
    }
    if (!CanPlay("PlayOneShot")) return;
    SyncListener();
    Record(MakePlay(oneShot, volumeScale, true));
}

void AudioSource::Play() {
    if (!clip) {
        // A player with no clip set plays nothing, quietly: scenes leave some unset.
        playing_ = false;
        return;
    }
    if (!CanPlay("Play")) return;
    SyncListener();
    // playing_ stays set after a clip runs out, so a restart sends a stop in that case too.
    if (playing_) S().backend->StopSource(GetInstanceID());
    playing_ = true;
    paused_ = false;
    startClock_ = Audio::Clock();
    Record(MakePlay(clip, 1.0f, false));
}

// One-shots never set playing_, so a source that has played nothing else returns here.
void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = false;
    paused_ = false;
    S().backend->StopSource(GetInstanceID());
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = Audio::Clock();
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    // Moves the start by the length of the pause: started at 10, paused at 12 and resumed at 15
    // gives 13, so 2 seconds still count as played.
    startClock_ += Audio::Clock() - pausedAt_;
}

// A 2 second clip started at 10 plays until the clock reaches 12. The clock stands still during a
// listener pause, so the source still counts as playing then.
bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (paused_) return false;
    if (loop) return true;
    float len = clip ? clip->length : 0.0f;
    return Audio::Clock() - startClock_ < len;
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

// Stop skips the CanPlay check, so it works on a source that is already disabled.
void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::FromJson(const Json& j, const PrefabContext&) {
    std::string name;
    // A clip not yet defined is created here by name, and a later Define fills in its length.
    if (Read(j, "clip", name) && !name.empty()) clip = AudioClips::Get(name);
    Read(j, "volume", volume);
    volume = Clamp01OrZero(volume);
    if (Read(j, "priority", priority)) priority = Mathf::Clamp(priority, 0, 256);
    Read(j, "loop", loop);
    Read(j, "playOnAwake", playOnAwake);
    Read(j, "mute", mute);
    Read(j, "pitch", pitch);
    Read(j, "spatialBlend", spatialBlend);
}

namespace {
struct ListenerMix {
    bool pause = false;
    float volume = 1.0f;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
};
ListenerMix& Mix() {
    return Context::Current().Part<ListenerMix>();
}
std::vector<AudioListener*>& Listeners() {
    struct ListenersPart {
        std::vector<AudioListener*> l{};
    };
    return Context::Current().Part<ListenersPart>().l;
}
}  // namespace

bool& AudioListener::pause() {
    return Mix().pause;
}
float& AudioListener::volume() {
    return Mix().volume;
}
float& AudioListener::musicVolume() {
    return Mix().musicVolume;
}
float& AudioListener::effectsVolume() {
    return Mix().effectsVolume;
}

// Registers a raw pointer that the destructor removes, so both must run under the same Context.
AudioListener::AudioListener() {
    Listeners().push_back(this);
}
AudioListener::~AudioListener() {
    auto& l = Listeners();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// False only when live listeners exist and all are disabled; a scene with none counts as
// listening.
bool AudioListener::AnyListening() {
    bool any = false;
    for (AudioListener* l : Listeners()) {
        if (!l->alive()) continue;
        any = true;
        if (l->isActiveAndEnabled()) return true;
    }
    return !any;
}

void AudioListener::FromJson(const Json& j, const PrefabContext&) {
    bool e = true;
    if (Read(j, "enabled", e)) SetEnabled(e);
}

// ---------------------------------------------------------------- install

void InstallAudio() {
    AudioState& s = S();
    // A second set of hooks would advance the clock twice per frame.
    if (s.installed) return;
    s.installed = true;
    ComponentFactory::RegisterType<AudioSource>("AudioSource");
    ComponentFactory::RegisterType<AudioListener>("AudioListener");
    Engine& eng = Engine::Get();
    // The audio clock runs on real time and stands still while paused.
    eng.AddHook(Phase::Input, [] {
        SyncListener();
        if (!AudioListener::pause()) S().clock += Time::unscaledDeltaTime();
    });
    eng.AddResetHook([] {
        AudioState& st = S();
        st.backend->StopAll();
        if (auto* nb = dynamic_cast<NullAudioBackend*>(st.backend.get())) nb->Clear();
        st.plays.clear();
        st.playCount = 0;
        st.clock = 0;
        AudioListener::pause() = false;
        AudioListener::volume() = 1.0f;
        // Runs after the pause and volume are restored, so the backend hears of the change at
        // once.
        SyncListener();
    });
}

}  // namespace engine
