#pragma once

namespace velden::base_configurator {
class KvConfiguratorMainWindow;
}

namespace kvtest {

/// Drives the window over the sample design as a user would (QTest input): with a screenshot
/// asked for, first checks every tab and page on the screen (see checkScreen); selects the UART,
/// types a new baud rate into the Parameters dock, saves with Ctrl+S, saves a screenshot to
/// KV_PINWRIGHT_TEST_SCREENSHOT and closes the window. A step that fails prints "E2E-FAIL|step"
/// and ends the event loop with 3.
void driveSampleDesign(velden::base_configurator::KvConfiguratorMainWindow &window);

} // namespace kvtest
