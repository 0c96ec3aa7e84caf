#include "treeview/TreeDrawing.h"

namespace kalvon {

void DrawTree(Workbench&, const std::string&) {}

} // namespace kalvon
