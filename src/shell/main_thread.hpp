#pragma once
// The one door onto the GTK main thread: work from any other thread is
// handed to the default main context and runs there in the order posted.
#include <functional>

namespace orlan::shell {

void post_to_main(std::function<void()> work);

}  // namespace orlan::shell
