// Every widget's API in one include, for the game states that build menus.
#pragma once

#include "ui.hpp"
#include "widgets/button.hpp"
#include "widgets/checkbox.hpp"
#include "widgets/image.hpp"
#include "widgets/label.hpp"
#include "widgets/layout.hpp"
#include "widgets/root.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/tileset.hpp"
#include "widgets/window.hpp"
