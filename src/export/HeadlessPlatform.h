#pragma once
// For programs that export without any display server: chooses Qt's EGL platform over Mesa's surfaceless
// EGL before the application object is made. That platform wants a frame buffer device for its screen's
// size, which a server has none of; the null device stands in (no screen is ever shown) and the platform's
// complaint about it is dropped. Does nothing when QT_QPA_PLATFORM is set: the user's choice stands.

namespace morvane {

void ChooseHeadlessPlatform();

} // namespace morvane
