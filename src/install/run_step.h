#pragma once
// What a step of the installation run leaves the run to do next.
enum class RunStep {
    GoOn,
    Stop,  // the step ended the run; its message has been shown
};
