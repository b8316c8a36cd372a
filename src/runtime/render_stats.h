#pragma once
// Counts of one paint of the tree: what was drawn, what culling left out, and how
// many pictures the painter had to make on the way (tinted copies, outlined text,
// layer buffers). Tests read them to show culling and caching at work.

namespace zbk::rt {

struct RenderStats {
  int items_drawn = 0;
  int items_culled = 0;
  int commands_drawn = 0;
  int commands_culled = 0;
  int images_made = 0;
};

}  // namespace zbk::rt
