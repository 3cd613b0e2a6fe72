#!/usr/bin/env python3
"""A second implementation of the oral-English checker (word cut, matching,
marked text and ratios), checked against the client's on generated texts.

Usage: englishcheck.py <tst_client binary> [count]
Writes the cases with this implementation's answers to a scratch file and
runs the binary's tst_EnglishCheck class on them."""
import json
import os
import random
import subprocess
import sys
import tempfile

SEPARATORS = "\n\r !\"',.:;?"


def simplified(text):
    return " ".join(text.split())


def cut(text):
    """Words of text with the index where each word's accumulator began."""
    words = []
    state = "start"
    acc = ""
    for index, char in enumerate(text):
        acc += char
        if state in ("start", "between"):
            state = "between" if char == " " else "word"
        elif char in SEPARATORS:
            words.append((simplified(acc[:-1]), index + 1 - len(acc)))
            acc = ""
            state = "between"
    if len(acc) >= 2 and simplified(acc[:-1]) != "":
        words.append((simplified(acc), len(text) - len(acc)))
    return words


def words_of(text):
    return [w for w, _ in cut(text)]


def warning(text):
    return "<span class='english-warning'>" + text + "</span>"


def check(sentences, heard):
    standard_text = "".join(sentences)
    entries = cut(standard_text)
    matched_flags = [False] * len(entries)
    counts = [len(words_of(s.lower())) for s in sentences]
    standard = words_of(standard_text.lower())
    recognised = words_of(heard.lower())

    i = 0
    misses = 0
    for w in recognised:
        while True:
            k = next((j for j in range(max(i, 0), len(standard)) if standard[j] == w), None)
            if k is None:
                misses += 1
                if misses >= 12:
                    i += 1
                break
            if k == i:
                if k < len(matched_flags):
                    matched_flags[k] = True
                i = k + 1
                misses = 0
                break
            if k > i + 9:
                i += 1
                continue
            if k < len(matched_flags):
                matched_flags[k] = True
            i = k
            break

    out = plain = missed = ""
    matched = 0
    correct = -1
    flag = True
    boundary = 0
    processed = 0
    cursor = 0
    sentences_over = False
    for n, (_, position) in enumerate(entries):
        if not sentences_over and processed == boundary:
            if flag:
                correct += 1
            if cursor < len(counts):
                boundary += counts[cursor]
                cursor += 1
            else:
                sentences_over = True  # later words belong to no sentence
            flag = True
        processed += 1
        end = entries[n + 1][1] if n + 1 < len(entries) else len(standard_text)
        stretch = standard_text[position:end]
        if matched_flags[n]:
            matched += 1
            if missed:
                out += warning(missed)
                missed = ""
            plain += stretch
        else:
            if plain:
                out += plain
                plain = ""
            missed += stretch
            flag = False
    if not sentences_over and processed == boundary and flag:
        correct += 1
    if plain:
        out += plain
    elif missed:
        out += warning(missed)

    word = min(len(recognised), len(standard), matched) / len(standard) if standard else 0.0
    sentence = max(correct, 0) / len(counts) if counts else 0.0
    return out, word, sentence


VOCABULARY = ["the", "cat", "sat", "on", "mat", "a", "I", "don't", "know", "Hello", "world", "it's",
              "Tom", "went", "to", "school", "and", "we", "ran", "home", "x"]
PUNCTUATION = [" ", " ", " ", " ", ", ", ". ", "! ", "? ", "; ", ": ", "\n", ".\r\n", "  ", " \"", "\" ", "-", "'"]
ENDINGS = [".", "!", "?", ". ", "", ".\n", "\"", " "]
OTHER = ["zzz", "uh", "hmm", "cats", "mats"]


def sentence(rng):
    words = [rng.choice(VOCABULARY) for _ in range(rng.randint(1, 9))]
    text = ""
    for n, w in enumerate(words):
        if rng.random() < 0.2:
            w = w.upper() if rng.random() < 0.5 else w.capitalize()
        text += w
        if n + 1 < len(words):
            text += rng.choice(PUNCTUATION)
    return text + rng.choice(ENDINGS)


def reading(rng, sentences):
    words = words_of("".join(sentences).lower())
    said = []
    n = 0
    while n < len(words):
        r = rng.random()
        if r < 0.55:
            said.append(words[n])
        elif r < 0.65:
            pass  # a word not heard
        elif r < 0.72:
            said.append(rng.choice(OTHER))
            continue
        elif r < 0.77:
            said.extend([rng.choice(OTHER)] * rng.randint(10, 14))
        elif r < 0.82:
            n += rng.randint(8, 18)  # reading on further ahead
            continue
        elif r < 0.87 and said:
            said.append(said[-1])  # a repeat
            continue
        else:
            said.append(words[n].upper())
        n += 1
    joints = [" ", " ", ", ", ". ", "\n", "\r\n", "  ", "? "]
    text = ""
    for w in said:
        text += w + rng.choice(joints)
    if rng.random() < 0.3:
        text = text.rstrip()
    return "none" if rng.random() < 0.01 else text


def main():
    binary = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rng = random.Random(60)
    cases = []
    for _ in range(count):
        sentences = [sentence(rng) for _ in range(rng.randint(1, 4))]
        heard = reading(rng, sentences) if rng.random() > 0.03 else ""
        html, word, sentence_share = check(sentences, heard)
        cases.append({"sentences": sentences, "heard": heard, "html": html, "word": word,
                      "sentence": sentence_share})
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cases.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(cases, f, ensure_ascii=False)
        env = dict(os.environ, ZV_ENGLISH_CASES=path)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        run = subprocess.run([binary, "-class", "tst_EnglishCheck", "agreesWithSecondImplementation"], env=env)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
