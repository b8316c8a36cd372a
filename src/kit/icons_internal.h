#pragma once
// What the two sources of Icons share besides the public class.
namespace zbk::ui::icons_detail {

// Empties the default-picture cache.
void reset_avatar_pictures();

}  // namespace zbk::ui::icons_detail
