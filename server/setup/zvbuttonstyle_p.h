// The style sheet of the set-up dialogs' pages: rounded buttons and framed
// line edits.
#pragma once

namespace ZvSetupStyle {

inline constexpr char kButtons[] =
    "QPushButton{background-color: rgb(205, 245, 245);border-radius:5px;}"
    "QPushButton:hover{background-color: rgb(230,230, 230);border-radius:5px;}"
    "QPushButton:pressed{background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(0,203, 254, 255), stop:1 rgba(0, 181, 246, 255));border-radius:5px;}"
    "QLineEdit{border: 1px solid black;}";

} // namespace ZvSetupStyle
