// Qt 5.15 makes its calendars on first use, and a calendar is registered
// before it is whole: a thread that formats a date while another one is
// making the calendar can call it half-made, which ends the program with
// "pure virtual method called". A program whose threads format dates makes
// them all once, before it starts any thread.
#pragma once

namespace ZvCalendar {

void prepare();

} // namespace ZvCalendar
