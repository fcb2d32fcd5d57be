#!/usr/bin/env python3
"""Writes the sources of the sample model's help file of one language: one
HTML topic html/NNNNN.htm per help id the dialog templates use, titled with
the text of the control's setting (or the control's own text) in that
language, and the chmcmd project ZVHLP<lang>.hhp that compiles them.

    make_help.py TEMPLATES MODEL STRINGS LANG OUT [ARRANGER_STRINGS]
(LANG as four hexadecimal digits, e.g. 0409.)  With ARRANGER_STRINGS the
templates are the job arranger's, whose "##n" texts are its own strings:
the file is its help, ZVMIH<lang>.chm, instead of the driver's ZVHLP<lang>.chm."""
import html
import os
import sys
import xml.etree.ElementTree as ET

TEXT = {
    '0409': ('ZV-P4500 help', 'Help on this setting of the ZV-P4500 printer driver.', 'Setting'),
    '0407': ('ZV-P4500 Hilfe', 'Hilfe zu dieser Einstellung des Druckertreibers ZV-P4500.', 'Einstellung'),
}
ARRANGER_TEXT = {
    '0409': ('Job Arranger help', 'Help on this part of the job arranger of the ZV-P4500.', 'Topic'),
    '0407': ('Auftragsanordnung Hilfe', 'Hilfe zu diesem Teil der Auftragsanordnung des ZV-P4500.', 'Thema'),
}


def elements(path, tag):
    """The elements of a tag, with or without a namespace."""
    return [e for e in ET.parse(path).getroot().iter() if e.tag.split('}')[-1] == tag]


def main():
    templates, model, strings, lang, out = sys.argv[1:6]
    arranger = sys.argv[6] if len(sys.argv) > 6 else None
    lang_id = int(lang, 16)
    title, sentence, fallback = (ARRANGER_TEXT if arranger else TEXT)[lang]
    stem = 'ZVMIH' if arranger else 'ZVHLP'

    def language_texts(path):
        for f in elements(path, 'F'):
            if int(f.get('a'), 0) == lang_id:
                return {int(e.get('a'), 0): e.get('w', '') for e in f if e.tag.split('}')[-1] == 'E'}
        return {}

    texts = language_texts(strings)
    own = language_texts(arranger) if arranger else {}

    def text(t):
        """A template text: "##n" the arranger's string n, "#n" the driver's."""
        if arranger and t.startswith('##'):
            t = own.get(int(t[2:], 0), '')
        if t.startswith('#'):
            return texts.get(int(t[1:], 0), '')
        return ''
    captions = {}
    for f in elements(model, 'F'):
        if f.get('a') and f.get('j'):
            captions[int(f.get('a'), 0)] = int(f.get('j'), 0)
    topics = {}
    for e in elements(templates, 'E') + elements(templates, 'h'):
        help_id = e.get('bi')
        if not help_id or int(help_id, 0) in topics:
            continue
        name = ''
        if e.get('b') and int(e.get('b'), 0) in captions:
            name = texts.get(captions[int(e.get('b'), 0)], '')
        variants = [e] if e.tag == 'h' else [h for h in e if h.tag == 'h']
        for h in variants:
            if not name and int(h.get('a'), 0) == lang_id and h.get('T', '').startswith('#'):
                name = text(h.get('T'))
        topics[int(help_id, 0)] = name.replace('&', '') or '%s %d' % (fallback, int(help_id, 0))
    os.makedirs(os.path.join(out, 'html'), exist_ok=True)
    for help_id, name in sorted(topics.items()):
        with open(os.path.join(out, 'html', '%05d.htm' % help_id), 'w', encoding='utf-8') as f:
            f.write('<html><head><meta charset="utf-8"><title>%s</title></head>\n'
                    '<body><h1>%s</h1><p>%s</p></body></html>\n'
                    % (html.escape(name), html.escape(name), html.escape(sentence)))
    first = min(topics)
    with open(os.path.join(out, '%s%s.hhp' % (stem, lang)), 'w', encoding='utf-8') as f:
        f.write('[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=%s%s.chm\n'
                'Default topic=html/%05d.htm\nLanguage=0x%s\nTitle=%s\n\n[FILES]\n' % (stem, lang, first, lang, title))
        for help_id in sorted(topics):
            f.write('html/%05d.htm\n' % help_id)


if __name__ == '__main__':
    main()
