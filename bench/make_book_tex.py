#!/usr/bin/env python3
"""Writes the LaTeX source of a book-length test document to standard output.

usage: make_book_tex.py [CHAPTERS]   (default 14, about 117 pages)

Chapters of running text set by pdflatex in Computer Modern: sections,
paragraphs, inline and displayed mathematics, footnotes, lists, a table and
a ruled figure box per chapter. The words come from a fixed seed, so the
same source (and PDF) is written every time. Used by bench/book_bench.sh.
"""
import random
import sys

WORDS = (
    "the of and a to in is that for it as was with be by on not he this are "
    "or his from at which but have an they you were her one all we can their "
    "there been if more when will would who so no page layout text picture row "
    "column figure margin number reader printer history method between system "
    "measure distance surface ordinary careful document several general value "
    "theory process example second language animal quarter harbour weather "
    "journey account library question village winter morning evening garden "
    "whisper mountain silver pattern lantern orchard meadow compass thimble"
).split()


def sentence(rng):
    n = rng.randint(8, 22)
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    out = " ".join(words)
    r = rng.random()
    if r < 0.08:
        out += " $x_{%d}^2 + y_{%d} = \\alpha\\beta$" % (rng.randint(1, 9), rng.randint(1, 9))
    elif r < 0.12:
        out += "\\footnote{%s.}" % " ".join(rng.choice(WORDS) for _ in range(9))
    elif r < 0.16:
        out = "\\emph{%s}" % out
    return out + "."


def paragraph(rng):
    return " ".join(sentence(rng) for _ in range(rng.randint(4, 9)))


def chapter(rng, k):
    out = ["\\chapter{Chapter %d: %s}" % (k, " ".join(rng.choice(WORDS) for _ in range(3)))]
    for s in range(5):
        out.append("\\section{%s}" % " ".join(rng.choice(WORDS) for _ in range(4)).capitalize())
        for p in range(5):
            out.append(paragraph(rng))
            out.append("")
        if s == 1:
            out.append("\\begin{equation}\n\\int_0^\\infty e^{-t^2}\\,dt = "
                       "\\frac{\\sqrt{\\pi}}{2}, \\qquad \\sum_{n=1}^{%d} n = "
                       "\\frac{%d \\cdot %d}{2}\n\\end{equation}" % (k + 9, k + 9, k + 10))
        if s == 2:
            out.append("\\begin{itemize}")
            for _ in range(4):
                out.append("\\item " + sentence(rng))
            out.append("\\end{itemize}")
        if s == 3:
            out.append("\\begin{center}\\begin{tabular}{|l|r|r|r|}\\hline")
            out.append("Item & First & Second & Third \\\\ \\hline")
            for _ in range(6):
                out.append("%s & %d & %d & %.2f \\\\" % (rng.choice(WORDS), rng.randint(1, 999),
                                                      rng.randint(1, 999), rng.random() * 100))
            out.append("\\hline\\end{tabular}\\end{center}")
        if s == 4:
            out.append("\\begin{center}\\fbox{\\parbox{0.7\\textwidth}{%s}}\\end{center}"
                       % sentence(rng))
    return "\n".join(out)


def main():
    chapters = int(sys.argv[1]) if len(sys.argv) > 1 else 14
    rng = random.Random(117)
    print("\\documentclass[11pt]{book}")
    print("\\begin{document}")
    print("\\title{A Book of Pages}\\author{The Bench}\\date{}\\maketitle")
    for k in range(1, chapters + 1):
        print(chapter(rng, k))
    print("\\end{document}")


main()
