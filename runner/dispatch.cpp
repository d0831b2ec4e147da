// The dispatch of the runner: each test's action, as its description gives it.
#include "runner/dispatch.h"
#include "engine/engine.h"
#include "runner/runner.h"
#include "runner/tests.h"

void RunTestAction(int testId) {
    const TestDescription* test = DescriptionOf(testId);
    if (!test)
        return;
    const TestAction& action = test->action;
    if (action.routine)
        action.routine();
    else if (action.routineWithArgument)
        action.routineWithArgument(action.argument);
    else if (action.request != 0 && GraphicsWindowReady())
        GraphicsRequest(action.request, action.workload);
}
