#include "tenglishcheck.h"

#include <QDomDocument>

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case '\n': case '\r': case ' ': case '!': case '"': case '\'':
    case ',': case '.': case ':': case ';': case '?':
        return true;
    default:
        return false;
    }
}

// The index of the first word of words equal to word at from or later, -1 for none.
int findFrom(const QStringList &words, const QString &word, int from)
{
    for (int k = std::max(from, 0); k < words.size(); ++k) {
        if (words.at(k) == word)
            return k;
    }
    return -1;
}

// Marks the entries of wordmap that the recognised words reach, in order.
void matchWords(QMap<int, Tenglishcheck::WordEntry> &wordmap, const QStringList &standard, const QStringList &heard)
{
    const int lookAhead = 9;
    const int missLimit = 12;
    int i = 0;
    int misses = 0;
    auto mark = [&wordmap](int k) {
        auto entry = wordmap.find(k);
        if (entry != wordmap.end())
            entry->matched = true;
    };
    for (const QString &w : heard) {
        for (;;) {
            const int k = findFrom(standard, w, i);
            if (k < 0) {
                if (++misses >= missLimit)
                    ++i;
                break;
            }
            if (k == i) {
                mark(k);
                i = k + 1;
                misses = 0;
                break;
            }
            if (k > i + lookAhead) {
                ++i;
                continue;
            }
            mark(k);
            i = k;
            break;
        }
    }
}

} // namespace

QList<Tenglishcheck::Word> splitwordsAt(const QString &text)
{
    enum { Start, InWord, Between } state = Start;
    QList<Tenglishcheck::Word> words;
    int accStart = 0;
    for (int n = 0; n < text.size(); ++n) {
        const QChar c = text.at(n);
        if (state != InWord) {
            state = c == QLatin1Char(' ') ? Between : InWord;
        } else if (isSeparator(c)) {
            words.append({text.mid(accStart, n - accStart).simplified(), accStart});
            accStart = n + 1;
            state = Between;
        }
    }
    const int accLength = text.size() - accStart;
    if (accLength >= 2 && !text.mid(accStart, accLength - 1).simplified().isEmpty())
        words.append({text.mid(accStart).simplified(), accStart});
    return words;
}

QStringList splitwords(const QString &text)
{
    QStringList words;
    for (const Tenglishcheck::Word &word : splitwordsAt(text))
        words.append(word.text);
    return words;
}

QString Tenglishcheck::warningspan(const QString &text)
{
    return QStringLiteral("<span class='english-warning'>") + text + QStringLiteral("</span>");
}

void Tenglishcheck::clear()
{
    wordmap.clear();
    standardtext.clear();
    sentenceratio = 1.0;
    wordratio = 1.0;
}

void Tenglishcheck::getratios(double &sentence, double &word) const
{
    sentence = sentenceratio;
    word = wordratio;
}

QString Tenglishcheck::comparetext(const QString &knowledgexml, const QString &recognized)
{
    clear();
    QDomDocument doc;
    doc.setContent(knowledgexml);
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("root"))
        return QString();
    const QDomNode first = root.firstChild();
    const QDomNode text = first.firstChild().firstChild();
    if (text.isText())
        standardtext = text.toText().data();

    const QList<Word> entries = splitwordsAt(standardtext);
    for (int k = 0; k < entries.size(); ++k)
        wordmap.insert(k, {entries.at(k).position, entries.at(k).text, false});

    QList<int> counts;
    for (QDomNode s = first.nextSibling().firstChild(); !s.isNull(); s = s.nextSibling()) {
        if (s.firstChild().isText())
            counts.append(splitwords(s.firstChild().toText().data().toLower()).size());
    }

    const QStringList standard = splitwords(standardtext.toLower());
    const QStringList heard = splitwords(recognized.toLower());
    if (!heard.isEmpty())
        matchWords(wordmap, standard, heard);

    // The marked text, and the sentences whose words were all matched;
    // words past the last sentence count belong to no sentence.
    QString out, plain, missed;
    int matched = 0;
    int correct = -1;
    bool flag = true;
    int boundary = 0;
    int processed = 0;
    int cursor = 0;
    auto closeSentence = [&] {
        if (processed != boundary)
            return;
        if (flag)
            ++correct;
        if (cursor < counts.size())
            boundary += counts.at(cursor++);
        else
            boundary = -1;
        flag = true;
    };
    for (auto it = wordmap.cbegin(); it != wordmap.cend(); ++it) {
        closeSentence();
        ++processed;
        const auto next = std::next(it);
        const int end = next == wordmap.cend() ? standardtext.size() : next->position;
        const QString stretch = standardtext.mid(it->position, end - it->position);
        if (it->matched) {
            ++matched;
            if (!missed.isEmpty()) {
                out += warningspan(missed);
                missed.clear();
            }
            plain += stretch;
        } else {
            if (!plain.isEmpty()) {
                out += plain;
                plain.clear();
            }
            missed += stretch;
            flag = false;
        }
    }
    if (processed == boundary && flag)
        ++correct;
    if (!plain.isEmpty())
        out += plain;
    else if (!missed.isEmpty())
        out += warningspan(missed);

    const int smallest = std::min({int(heard.size()), int(standard.size()), matched});
    wordratio = standard.isEmpty() ? 0.0 : double(smallest) / double(standard.size());
    sentenceratio = counts.isEmpty() ? 0.0 : double(std::max(correct, 0)) / double(counts.size());
    return out;
}
