// Asset root: where the shaders/, textures/, fonts/ and sounds/ folders are.
// Found once at start-up, so the game runs from the repository, from its build
// folder or installed, whatever the working directory; every loader asks here
// for the path of an asset named by its relative path ("textures/terrain.png").
#pragma once

// The folders that make a root; a candidate needs all of them.
constexpr const char* ASSETS_FOLDERS[] = {"shaders", "textures", "fonts", "sounds"};
// Installed layout: bin/tilecast with the assets in share/tilecast/.
constexpr const char* ASSETS_INSTALLED_SUFFIX = "../share/tilecast/";

// The demo village, under the asset root like the assets (share/tilecast/maps/ installed).
constexpr const char* ASSETS_DEMO_MAP = "maps/demo.txt";

// --- start-up ---
bool assets_find_root(
    const char* exe_dir);  // working directory, exe_dir/.., exe_dir/../share/tilecast; false: one line
bool assets_locate_root(const char* exe_dir);  // the same search, silent: for tools that can do without the assets
const char* assets_root();                     // "" for the working directory, else a folder path ending in '/'
void assets_set_root(const char* root);        // use this root ("" or ending in '/'), as a test or a port chooses

// --- paths ---
const char* assets_path(const char* relative);  // relative as is under the working directory, else root + relative
// What a first start offers to open (the Load dialog's recent list, when it
// has no entry yet): the demo village under the root, or null when it is not there.
const char* assets_demo_map();
