#pragma once

#include <QString>

namespace velden::base_configurator {
class KvConfiguratorMainWindow;
}

namespace kvtest {

/// Shows every category tab of every device page and every information page of each panel
/// in turn and compares what the X screen shows there with what the widgets render
/// themselves; every visible row of each resource tree must be on the screen as the tree
/// draws it, and not blank. Prints "SCREEN|device|tab|page|rows" for each view that matches,
/// "SCREEN-FAIL|device|tab|page|reason" for each that does not, and "BOXES|page|count" with
/// the visible boxes of each address map. The screen pictures go to the folder as
/// "pinwright-screen-NN-<view>.png" (with "-render.png" beside a mismatch). False when a
/// view did not match.
bool checkScreen(velden::base_configurator::KvConfiguratorMainWindow &window, const QString &artifactsFolder);

} // namespace kvtest
