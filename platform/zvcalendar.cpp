#include "zvcalendar.h"

#include <QCalendar>

void ZvCalendar::prepare()
{
    // Makes every calendar the library has, the default (Gregorian) one first.
    const QCalendar gregorian;
    Q_UNUSED(gregorian)
    QCalendar::availableCalendars();
}
