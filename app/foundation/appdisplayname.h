#pragma once
#include <QString>

namespace vesk {

class AppContext;
class LocalisationController;

// The application's display name in the controller's language: the first of
// "app_name_" + clipboard source, + each of its "|" parts, + "marvet" that the
// table holds, else the built-in name of the language.
QString resolveAppDisplayName(const LocalisationController &localisation, const AppContext &context);

} // namespace vesk
