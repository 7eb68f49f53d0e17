// Asset root: picks the first folder that holds every asset folder, in the
// order working directory, beside the executable's folder (the repository's
// build/), then the installed share/tilecast/, and joins asset paths to it.
// Owns the joined paths, which live until the program ends.
#include "assets.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace {

std::string asset_root;               // "" or ending in '/'
std::deque<std::string> asset_paths;  // joined paths handed out; a deque never moves them

bool assets_root_holds_folders(const std::string& root) {
    for (const char* folder : ASSETS_FOLDERS) {
        struct stat info;
        if (stat((root + folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

}  // namespace

// The working directory comes first so that `make run` and the tests, run from
// the repository root, read the files beside them exactly as before.
static int32_t assets_candidates(const char* exe_dir, std::string candidates[3]) {
    candidates[0] = "";
    int32_t count = 1;
    if (exe_dir && *exe_dir) {
        std::string dir(exe_dir);
        if (dir.back() != '/') dir += '/';
        candidates[count++] = dir + "../";
        candidates[count++] = dir + ASSETS_INSTALLED_SUFFIX;
    }
    return count;
}

bool assets_locate_root(const char* exe_dir) {
    std::string candidates[3];
    int32_t count = assets_candidates(exe_dir, candidates);
    for (int32_t i = 0; i < count; i++)
        if (assets_root_holds_folders(candidates[i])) {
            assets_set_root(candidates[i].c_str());
            return true;
        }
    return false;
}

bool assets_find_root(const char* exe_dir) {
    if (assets_locate_root(exe_dir)) return true;
    std::string candidates[3];
    int32_t count = assets_candidates(exe_dir, candidates);
    std::string looked = "the working directory";
    for (int32_t i = 1; i < count; i++) looked += ", " + candidates[i];
    printf("cannot find the game's assets (folders shaders, textures, fonts and sounds): looked in %s\n",
           looked.c_str());
    return false;
}

const char* assets_root() {
    return asset_root.c_str();
}

// Paths handed out for an earlier root stay valid (and keep naming that root).
void assets_set_root(const char* root) {
    asset_root = root ? root : "";
}

const char* assets_path(const char* relative) {
    if (asset_root.empty()) return relative;
    std::string joined = asset_root + relative;
    for (const std::string& known : asset_paths)
        if (known == joined) return known.c_str();
    asset_paths.push_back(std::move(joined));
    return asset_paths.back().c_str();
}

const char* assets_demo_map() {
    const char* path = assets_path(ASSETS_DEMO_MAP);
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) ? path : nullptr;
}
