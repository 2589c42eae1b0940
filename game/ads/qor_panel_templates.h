// The two consent panel templates that the consent canvas instantiates:
// "Consent/PrivacyPolicyPanel" (a QORPrivacyPolicy) and
// "Consent/AgeAppropriatePanel" (a QORAgeAppropriate). Their texts and looks
// come from the per-channel assets "Consent/<channel>/PrivacyPolicy" and
// "Consent/<channel>/AgeAppropriate"; "Consent/NONE/..." is the templates' own.
#pragma once

namespace game {

constexpr const char* kPrivacyPolicyTemplate = "Consent/PrivacyPolicyPanel";
constexpr const char* kAgeAppropriateTemplate = "Consent/AgeAppropriatePanel";

// Registers both templates with the resources. Idempotent.
void RegisterConsentPanelTemplates();

// The consent layer's component types ("QORPrivacyPolicy", "QORAgeAppropriate",
// "QORBtn", "TiaoKuan", "ConsentScript"; "QORTools" is the ad layer's) and
// the two templates. Idempotent.
void RegisterConsentComponents();

}  // namespace game
