#include "zvexamclock.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "zvexamwebpage.h"

#include "zvcrashguard.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebFrame>

ZvExamClock::ZvExamClock(QWidget *parent)
    : TexamtimeviewDialog(parent)
    , m_timer(new QTimer(this))
{
    zvGuardedVoid("TexamtimeviewDialog", "TexamtimeviewDialog()", [&] {
        setObjectName(QStringLiteral("TexamtimeviewDialog"));
        resize(512, 122);
        setMinimumSize(512, 122);
        setMaximumSize(938, 122);
        duanwanggroupBox = new QGroupBox(this);
        duanwanggroupBox->setObjectName(QStringLiteral("duanwanggroupBox"));
        duanwanggroupBox->setGeometry(9, 9, 494, 104);
        duanwanggroupBox->setTitle(QString());
        verticalLayout_2 = new QVBoxLayout(duanwanggroupBox);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        label_2 = new QLabel(duanwanggroupBox);
        label_2->setObjectName(QStringLiteral("label_2"));
        QFont font;
        font.setPointSize(15);
        label_2->setFont(font);
        label_2->setText(QStringLiteral("  亲爱的同学,本机与代理服务器暂时失去连接,请与老师联系，检查网络，连接成功后窗口会自动隐藏"));
        verticalLayout_2->addWidget(label_2);

        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("温馨提示"));
        settitletext(QStringLiteral("断线提示"));
        contentlayout()->addWidget(duanwanggroupBox);
        label_2->setWordWrap(true);
        label_2->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        label_2->setGeometry(10, 10, 480, 120);
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1024, 768);
        setGeometry(screen.width() / 2 - 150, screen.height() / 2 - 150, 350, 120);
        hide();

        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &ZvExamClock::dosomething);
    });
}

ZvExamClock::~ZvExamClock() = default;

QString ZvExamClock::formatSeconds(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    const qint64 rest = seconds % 60;
    auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(rest);
}

qint64 ZvExamClock::parseTime(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    qint64 total = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint64 n = parts.at(i).toLongLong(&ok);
        if (!ok || n < 0 || (i > 0 && n > 59))
            return -1;
        total = total * 60 + n;
    }
    return total;
}

void ZvExamClock::initime(const QString &text)
{
    zvGuardedVoid("TexamtimeviewDialog", "initime()", [&] { start(text); });
}

void ZvExamClock::start(const QString &text)
{
    m_timer->stop();
    roomEnded = false;
    {
        QMutexLocker lock(&m_mutex);
        m_roomSaysUp = false;
        m_waitedAtZero = 0;
        m_ask = nullptr;
        m_timeText = text;
        m_remainingMs = qMax<qint64>(0, parseTime(text)) * 1000;
        // A start at a notice's time shows it at the first tick.
        m_shownSeconds = m_remainingMs / 1000 + 1;
    }
    m_timer->start();
    m_since.start();
}

void ZvExamClock::stopclock()
{
    m_timer->stop();
}

bool ZvExamClock::ticking() const
{
    return m_timer->isActive();
}

qint64 ZvExamClock::remainingSeconds() const
{
    QMutexLocker lock(&m_mutex);
    return (m_remainingMs + 999) / 1000;
}

void ZvExamClock::dosomething()
{
    zvGuardedVoid("TexamtimeviewDialog", "dosomething()", [&] { tick(); });
}

void ZvExamClock::tick()
{
    auto *page = qobject_cast<ZvExamWebPage *>(examPage.data());
    if (!page)
        return;
    QString text;
    qint64 before = 0;
    qint64 seconds = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_timeText == QLatin1String("00:00:00")) {
            const bool up = m_roomSaysUp || roomEnded;
            const bool ask = !up && m_waitedAtZero++ % kAskEveryTicks == 0;
            m_since.restart(); // time given meanwhile counts from here
            lock.unlock();
            page->clockText = QStringLiteral("00:00:00");
            page->mainFrame()->evaluateJavaScript(QStringLiteral("setClock()"));
            if (!up) {
                // The room's count decides: its answer sets the clock again.
                if (ask)
                    askRoom();
                return;
            }
            m_timer->stop();
            // From now on the page takes no new answer.
            if (!roomEnded)
                runPageFunction("zvEndAnswers");
            emit rollingpaper(page);
            return;
        }
        m_remainingMs = qMax<qint64>(0, m_remainingMs - m_since.restart());
        // Whole seconds left, shown rounded up so 00:00:00 means time up.
        seconds = (m_remainingMs + 999) / 1000;
        text = formatSeconds(seconds);
        m_timeText = text;
        before = m_shownSeconds;
        m_shownSeconds = seconds;
    }
    emit changetime(text);
    page->clockText = text;
    page->mainFrame()->evaluateJavaScript(QStringLiteral("setClock()"));
    // A notice as the time passes 2 or 10 minutes left, also when the
    // room's count moved it past the very second.
    QString minutes;
    for (const int notice : {2, 10}) {
        if (before > notice * 60 && seconds <= notice * 60) {
            minutes = QString::number(notice);
            break;
        }
    }
    // The dialog is not closed first: a question the candidate has open in
    // it stays open, the notice shows beside it.
    if (!minutes.isEmpty() && mainWindow && mainWindow->messageDialog)
        mainWindow->messageDialog->showcodemessage(101, minutes, false, 8000, 1);
}

void ZvExamClock::TeacherAddtime(int seconds)
{
    zvGuardedVoid("TexamtimeviewDialog", "TeacherAddtime()", [&] {
        if (seconds < 0) {
            roomend();
            return;
        }
        {
            QMutexLocker lock(&m_mutex);
            // Not running, or its end under way: nothing to move. At
            // 00:00:00 waiting for the room, the time given runs on.
            if (!m_timer->isActive() || m_roomSaysUp || roomEnded)
                return;
            m_remainingMs += qint64(seconds) * 1000;
            m_timeText = formatSeconds((m_remainingMs + 999) / 1000);
            m_waitedAtZero = 0;
        }
        // The room's count holds the time given: a command kept for this
        // client while it was away is not counted twice.
        runPageFunction("zvLoadTime");
    });
}

void ZvExamClock::roomtime(int seconds)
{
    zvGuardedVoid("TexamtimeviewDialog", "roomtime()", [&] {
        QMutexLocker lock(&m_mutex);
        if (seconds < 0 || !m_timer->isActive() || m_roomSaysUp || roomEnded)
            return;
        if (seconds == 0) {
            // The room says the time is up: the next tick hands on.
            m_roomSaysUp = true;
            m_remainingMs = 0;
            m_timeText = QStringLiteral("00:00:00");
            return;
        }
        if (seconds <= kFloorSeconds && qint64(seconds) * 1000 > m_remainingMs)
            return;
        m_remainingMs = qint64(seconds) * 1000;
        m_since.restart();
        m_timeText = formatSeconds(seconds);
        m_waitedAtZero = 0;
    });
}

bool ZvExamClock::awaitingroom() const
{
    QMutexLocker lock(&m_mutex);
    return m_timer->isActive() && m_timeText == QLatin1String("00:00:00") && !m_roomSaysUp && !roomEnded;
}

void ZvExamClock::roomend()
{
    zvGuardedVoid("TexamtimeviewDialog", "roomend()", [&] {
        if (!m_timer->isActive() || roomEnded)
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_remainingMs = 0;
            m_timeText = QStringLiteral("00:00:00");
        }
        roomEnded = true;
        // From now on the page takes no new answer; the end goes on at once,
        // outside the call that brought it (the page's script may be running).
        runPageFunction("zvEndAnswers");
        QTimer::singleShot(0, this, &ZvExamClock::dosomething);
    });
}

void ZvExamClock::askRoom()
{
    auto *page = qobject_cast<ZvExamWebPage *>(examPage.data());
    if (!page || m_ask)
        return;
    // The page's account as it stands in its address (still encoded).
    QUrl url = page->mainFrame()->url();
    const QUrlQuery account(url);
    url.setPath(QStringLiteral("/student/Getstudenttime.ashx"));
    url.setQuery(QStringLiteral("usercode=") + account.queryItemValue(QStringLiteral("usercode"), QUrl::FullyEncoded)
                 + QStringLiteral("&userpasswd=")
                 + account.queryItemValue(QStringLiteral("userpasswd"), QUrl::FullyEncoded));
    url.setFragment(QString());
    QNetworkRequest request(url);
    request.setTransferTimeout(kAskTimeoutMs);
    QNetworkReply *reply = page->networkAccessManager()->get(request);
    m_ask = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_ask)
            return;
        m_ask = nullptr;
        if (reply->error() == QNetworkReply::NoError)
            roomAnswered(QString::fromUtf8(reply->readAll()).trimmed());
    });
}

void ZvExamClock::roomAnswered(const QString &text)
{
    zvGuardedVoid("TexamtimeviewDialog", "roomAnswered()", [&] {
        if (text.startsWith(QLatin1String("+OK"))) {
            bool number = false;
            const int seconds = text.mid(3).toInt(&number);
            if (number && seconds > 0)
                roomtime(seconds);
        } else if (text == QStringLiteral("ERR考试时间已到")) {
            roomtime(0);
        } else if (text == QStringLiteral("ERR考试已结束") || text == QStringLiteral("ERR你已经交卷")) {
            roomend();
        }
        // Anything else (the room loading, a read that failed): asked again.
    });
}

void ZvExamClock::runPageFunction(const char *name)
{
    if (auto *page = qobject_cast<ZvExamWebPage *>(examPage.data())) {
        const QString function = QString::fromLatin1(name);
        page->mainFrame()->evaluateJavaScript(QStringLiteral("if (typeof ") + function
                                              + QStringLiteral(" === 'function') ") + function + QStringLiteral("();"));
    }
}
