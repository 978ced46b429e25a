#include <string_view>

// Placeholder until the icon generator's output lands.
extern const std::string_view ICON_DATA;
const std::string_view ICON_DATA = "\n\n";
