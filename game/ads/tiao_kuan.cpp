/*
 * Runs the consent dialog and opens the build's links. Start hides the dialog when agreement is
 * already stored; otherwise its handlers open a document, store the agreement or quit. Both
 * document handlers load the links afresh and pass one to OpenBuildLink, which sorts it into
 * empty, web address or shipped page.
 */
#include "game/ads/tiao_kuan.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/host/application.h"
#include "engine/storage/settings.h"

namespace game {

ConsentLinks LoadConsentLinks() {
    ConsentLinks links;
    const engine::Json* doc = engine::Resources::LoadJson("Consent/Links");
    // A missing or malformed asset gives four empty links, which OpenBuildLink then refuses.
    if (!doc || !doc->is_object()) return links;
    engine::Read(*doc, "PrivacyPolicy", links.PrivacyPolicy);
    engine::Read(*doc, "UserAgreement", links.UserAgreement);
    engine::Read(*doc, "Facebook", links.Facebook);
    engine::Read(*doc, "Youtube", links.Youtube);
    return links;
}

bool OpenBuildLink(const std::string& url, const std::string& what) {
    if (url.empty()) {
        engine::Debug::LogWarning("No address for " + what + " in \"Consent/Links\"");
        return false;
    }
    if (engine::Application::IsWebUrl(url)) return engine::Application::OpenURL(url);
    // Otherwise a page shipped in the content folder ("Consent/Pages/..."):
    // only a file inside that folder is opened.
    std::error_code ec;
    namespace fs = std::filesystem;
    // Both paths are resolved to the same form first, because the comparison below works on their
    // literal parts.
    fs::path root = fs::weakly_canonical(fs::absolute(engine::Resources::ContentDir(), ec), ec);
    fs::path page = fs::weakly_canonical(root / url, ec);
    // Compares part by part, not by characters; r reaches the end only when the whole root
    // matches. With root /game/Content, the page /game/Content/Consent/a.html matches, while
    // /game/Content2/a.html differs at the last root part.
    auto [r, p] = std::mismatch(root.begin(), root.end(), page.begin(), page.end());
    if (ec || url.find("..") != std::string::npos || fs::path(url).is_absolute() || r != root.end()) {
        // The opener refuses it with its own log line.
        return engine::Application::OpenURL(url);
    }
    return engine::Application::OpenLocalFile(page.string());
}

void TiaoKuan::Start() {
    if (engine::PlayerPrefs::GetInt(AgreedKey) == 1) gameObject->SetActive(false);
}

void TiaoKuan::OpenYinSi() {
    OpenBuildLink(LoadConsentLinks().PrivacyPolicy, "the privacy policy");
}

void TiaoKuan::OpenYongHu() {
    OpenBuildLink(LoadConsentLinks().UserAgreement, "the user agreement");
}

void TiaoKuan::TongYi() {
    gameObject->SetActive(false);
    engine::PlayerPrefs::SetInt(AgreedKey, 1);
}

// Nothing is stored: the dialog asks again at the next start.
void TiaoKuan::BuTongYi() {
    engine::Application::Quit();
}

}  // namespace game
