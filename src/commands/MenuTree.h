#pragma once

#include <string>
#include <vector>

namespace kalvon {

// One item of the main window's menu bar: its control name, its caption ("&"
// marks the access key), whether it starts enabled, and its submenu.
struct MenuItem {
    std::string name;
    std::string caption;
    bool enabled = true;
    std::vector<MenuItem> children;
};

// The whole menu bar, top menus first. The "Windows" menu (WinList) lists the
// open child windows; its entries are added by the desktop.
const std::vector<MenuItem>& menuTree();

// The item of that control name anywhere in the tree, or nullptr.
const MenuItem* findMenuItem(const std::string& name);

} // namespace kalvon
