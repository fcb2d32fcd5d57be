#!/usr/bin/env python3
# Draws zvarrange's bitmaps and icons with ImageMagick's convert (run by
# hand; the files are kept beside it). Bitmaps are 24-bit BMP with the
# transparent colour 0xCC66CC (red CC, green 66, blue CC) around the picture;
# icons hold a 32 x 32 and a 16 x 16 image.
import os
import subprocess

os.chdir(os.path.dirname(os.path.abspath(__file__)))
T = '#CC66CC'


def sheet(x0, y0, x1, y1, fill):
    return ['-fill', fill, '-stroke', '#202020', '-draw', f'rectangle {x0},{y0} {x1},{y1}']


def bar(x0, y0, x1, y1, fill):
    return ['-fill', fill, '-stroke', 'none', '-draw', f'rectangle {x0},{y0} {x1},{y1}']


def bmp(name, w, h, *draw):
    subprocess.run(['convert', '-size', f'{w}x{h}', f'xc:{T}', *sum(draw, []), '-type', 'TrueColor',
                    f'BMP3:{name}.bmp'], check=True)


# The tree's 16 x 16 images.
bmp('tree_combined', 16, 16, sheet(1, 3, 10, 14, '#FFFFFF'), sheet(5, 1, 14, 12, '#FFE080'))
bmp('tree_colour_job', 16, 16, sheet(1, 4, 9, 14, '#FFFFFF'), sheet(4, 1, 13, 11, '#80C0FF'))
bmp('tree_colour_page', 16, 16, sheet(3, 1, 12, 14, '#FFFFFF'), bar(5, 4, 10, 7, '#E04040'), bar(5, 9, 10, 11, '#40A040'))
bmp('tree_mono_page', 16, 16, sheet(3, 1, 12, 14, '#FFFFFF'), bar(5, 4, 10, 7, '#606060'), bar(5, 9, 10, 11, '#606060'))
bmp('tree_mono_job', 16, 16, sheet(1, 4, 9, 14, '#FFFFFF'), sheet(4, 1, 13, 11, '#C0C0C0'))
# The job list's 32 x 16 images.
bmp('list_colour_job', 32, 16, sheet(2, 4, 12, 14, '#FFFFFF'), sheet(6, 1, 16, 11, '#80C0FF'))
bmp('list_colour_page', 32, 16, sheet(10, 1, 20, 14, '#FFFFFF'), bar(12, 4, 18, 7, '#E04040'))
bmp('list_mono_job', 32, 16, sheet(2, 4, 12, 14, '#FFFFFF'), sheet(6, 1, 16, 11, '#C0C0C0'))
bmp('list_mono_page', 32, 16, sheet(10, 1, 20, 14, '#FFFFFF'), bar(12, 4, 18, 7, '#606060'))


# The buttons' 32 x 32 pictures.
def listing(fill):
    return [sheet(4, 4, 27, 27, fill), bar(8, 9, 23, 10, '#404040'), bar(8, 15, 23, 16, '#404040'),
            bar(8, 21, 23, 22, '#404040')]


def layout(fill):
    return [sheet(4, 4, 27, 27, fill), sheet(8, 8, 14, 14, '#80C0FF'), sheet(17, 8, 23, 14, '#80C0FF'),
            sheet(8, 17, 14, 23, '#80C0FF'), sheet(17, 17, 23, 23, '#80C0FF')]


def printer(fill):
    return [sheet(9, 3, 22, 12, '#FFFFFF'), sheet(3, 11, 28, 23, fill), sheet(9, 20, 22, 29, '#FFFFFF')]


bmp('button_list_current', 32, 32, *listing('#FFE080'))
bmp('button_print_active', 32, 32, *printer('#FFE080'))
bmp('button_list', 32, 32, *listing('#FFFFFF'))
bmp('button_layout', 32, 32, *layout('#FFFFFF'))
bmp('button_layout_current', 32, 32, *layout('#FFE080'))
bmp('button_print', 32, 32, *printer('#D0D0D0'))


def ico(name, *shapes):
    draw = []
    for fill, shape in shapes:
        draw += ['-fill', fill, '-stroke', '#102040', '-draw', shape]
    subprocess.run(['convert', '-size', '32x32', 'xc:none', *draw, '(', '+clone', '-resize', '16x16', ')',
                    f'{name}.ico'], check=True)


B = '#2050A0'
ico('icon_first', (B, 'rectangle 6,6 9,25'), (B, 'polygon 26,6 11,16 26,25'))
ico('icon_previous', (B, 'polygon 22,6 8,16 22,25'))
ico('icon_next', (B, 'polygon 10,6 24,16 10,25'))
ico('icon_last', (B, 'polygon 6,6 21,16 6,25'), (B, 'rectangle 23,6 26,25'))
ico('icon_arrow', (B, 'polygon 4,12 18,12 18,5 28,16 18,27 18,20 4,20'))
ico('icon_status', ('#FFFFFF', 'circle 16,16 16,3'), (B, 'rectangle 14,13 18,25'), (B, 'rectangle 14,7 18,10'))
ico('icon_add', (B, 'rectangle 13,4 19,28'), (B, 'rectangle 4,13 28,19'))
