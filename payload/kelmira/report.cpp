/*
 * Turns a filled StartReport into text by appending one line per value to a single string. It
 * looks nothing up itself, so the settings and the module results must be in place before the
 * call.
 */
#include "report.h"

namespace {

void addLine(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
}

}  // namespace

std::string formatReport(const StartReport& report)
{
    std::string text;
    addLine(text, "Program", report.program);
    addLine(text, "WorkingDirectory", report.workingDirectory);
    addLine(text, "Arguments", report.arguments);
    addLine(text, "IniFile", report.iniPath);
    // Only iniFound is a bool and needs converting; StartDevice and InMemory are already text.
    addLine(text, "IniFound", report.settings.iniFound ? "1" : "0");
    addLine(text, "Language", report.settings.language);
    addLine(text, "CurDeviceFile", report.settings.deviceFile);
    addLine(text, "CurDeviceID", report.settings.deviceId);
    addLine(text, "StartDevice", report.settings.startDevice);
    addLine(text, "BufferSize", report.settings.bufferSize);
    addLine(text, "InMemory", report.settings.inMemory);
    addLine(text, "FileName", report.settings.timeshiftFile);
    addLine(text, "DeviceModule", report.deviceModule);
    for (const OptionalModule& module : report.optionalModules) {
        // The key repeats for each file, as in "Module=Wendra.Module disabled".
        addLine(text, "Module", module.fileName + (module.disabled ? " disabled" : " enabled"));
    }
    return text;
}
