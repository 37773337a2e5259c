/*
 * Holds the name and version that the application object and the command line report.
 */
#pragma once

namespace ln::appInfo
{
constexpr auto name = "Lumenook Artist";
constexpr auto version = "0.2.15";
} // namespace ln::appInfo
