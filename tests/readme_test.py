#!/usr/bin/env python3
"""Runs the examples of README.md with the built program and checks that
they print what README shows.

The examples are the fenced ```console blocks between the lines
"<!-- examples: begin -->" and "<!-- examples: end -->". In a block a line
"$ command" is run with bash (lines "> ..." right after it continue it, as
the shell shows a here-document); the lines after it, up to the next command,
are what the console shows, compared line by line (trailing spaces left
out); a line "..." stands for any number of lines. Every command must end
with status 0.

The commands run one after the other, as a reader types them from the top,
in one home folder /home/me holding zarngg/ (a copy of the program and
examples/ZarnInfo.cfg) and roms/ (the fixture collection below), where
they start; each "## " section goes on from what the ones before it left.
The commands run on a terminal (a pseudo-terminal, standard input at its
end), so standard output and standard error come in the order a user sees
them; the real folders are shown as /home/me.

Usage: readme_test.py [--show]   (--show prints what each command printed)
Needs ZARN_EXE (the built program) and zip."""
import os, pty, re, select, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import gg_images

SHOW = '--show' in sys.argv[1:]
EXE = os.environ.get('ZARN_EXE')
if not EXE:
    sys.exit('readme test: ZARN_EXE is not set')
SHOWN_HOME = '/home/me'


def table_crc(name):
    for line in open(os.path.join(ROOT, 'database', 'data', 'gamegear-dumps.txt')):
        if line[9:].rstrip('\n') == name:
            return int(line[:8], 16)
    raise KeyError(name)


# The fixture collection: file name -> (dump name, or None for an image the
# table does not know; region byte; seed).
IMAGES = {
    'aladdin.GG': ('Aladdin (J)', 0x5C, 1),
    'aladdin-bad.gg': ('Aladdin (J) [b1]', 0x5C, 2),
    'sonic2.gg': ('Sonic The Hedgehog 2 (JUE) [!]', 0x6C, 3),
    'sonic2-copy.gg': ('Sonic The Hedgehog 2 (JUE) [!]', 0x6C, 3),
    'lunar-eng.gg': ('Lunar (J) [T-Eng1.0_AeonGenesis]', 0x5C, 4),
    'homebrew.gg': (None, 0x6C, 5),
}
ZIPPED = {'columns.zip': ('columns.gg', 'Columns (J)', 0x5C, 6)}  # made with zip


def build_fixture(home):
    program, roms = os.path.join(home, 'zarngg'), os.path.join(home, 'roms')
    os.makedirs(program)
    os.makedirs(roms)
    shutil.copy(EXE, os.path.join(program, 'ZarnGG'))
    shutil.copy(os.path.join(ROOT, 'examples', 'ZarnInfo.cfg'), program)

    def image(name, region, seed):
        return gg_images.image(table_crc(name) if name else None, seed, region=region)

    for file, (name, region, seed) in IMAGES.items():
        with open(os.path.join(roms, file), 'wb') as f:
            f.write(image(name, region, seed))
    for archive, (member, name, region, seed) in ZIPPED.items():
        with open(os.path.join(roms, member), 'wb') as f:
            f.write(image(name, region, seed))
        subprocess.run(['zip', '-q', '-m', archive, member], cwd=roms, check=True)
    with open(os.path.join(roms, 'notes.txt'), 'w') as f:
        f.write('not an image\n')
    return program, roms


def run_on_terminal(command, cwd, env):
    """Runs `command` with bash on a pseudo-terminal; (status, text).

    The slave side stays open here until the output is drained: once every
    writer has closed it, Linux may answer EIO while output is still on its
    way to the master, and lines would be lost on a loaded machine."""
    master, slave = pty.openpty()
    p = subprocess.Popen(['bash', '-o', 'pipefail', '-c', command], cwd=cwd, env=env,
                         stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, close_fds=True)
    chunks = []
    while True:
        ended = p.poll() is not None
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            chunks.append(os.read(master, 65536))
        elif ended:
            break
    os.close(slave)
    os.close(master)
    status = p.wait()
    return status, b''.join(chunks).decode('utf-8', 'replace').replace('\r\n', '\n')


def matches(expected, actual):
    """Whether the lines match, "..." standing for any number of lines."""
    if not expected:
        return not actual
    if expected[0] == '...':
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def sections(readme):
    """[(heading, [(command, [expected lines])])] of the marked examples."""
    text = open(readme).read()
    try:
        body = text.split('<!-- examples: begin -->', 1)[1].split('<!-- examples: end -->', 1)[0]
    except IndexError:
        sys.exit('readme test: README.md has no marked examples')
    result, fence = [], None  # fence: the open block's kind
    for line in body.split('\n'):
        if fence is None and line.startswith('## '):
            result.append((line[3:], []))
        elif line.startswith('```'):
            fence = line[3:].strip() if fence is None else None
            if fence == 'console' and not result:
                sys.exit('readme test: an example before the first section')
        elif fence == 'console':
            commands = result[-1][1]
            if line.startswith('$ '):
                commands.append((line[2:], []))
            elif (line.startswith('> ') or line == '>') and commands and not commands[-1][1]:
                commands[-1] = (commands[-1][0] + '\n' + line[2:], [])  # a continued command
            elif commands:
                commands[-1][1].append(line.rstrip())
            else:
                sys.exit('readme test: output before any command: ' + line)
    return [(h, cmds) for h, cmds in result if cmds]


def main():
    failures, count = 0, 0
    with tempfile.TemporaryDirectory(prefix='zarn-readme-') as tmp:
        home = os.path.join(tmp, 'me')
        program, roms = build_fixture(home)
        env = dict(os.environ, HOME=home, PATH=program + os.pathsep + os.environ.get('PATH', ''),
                   LC_ALL='C', TERM='dumb')
        for heading, commands in sections(os.path.join(ROOT, 'README.md')):
            for command, expected in commands:
                count += 1
                status, out = run_on_terminal(command, roms, env)
                out = out.replace(home, SHOWN_HOME)
                actual = [l.rstrip() for l in out.split('\n')]
                if actual and actual[-1] == '':
                    actual.pop()
                ok = status == 0 and matches(expected, actual)
                if SHOW or not ok:
                    print('%s [%s] $ %s (status %d)' % ('ok' if ok else 'FAILED', heading, command, status))
                    if not ok:
                        print('  README shows:')
                        print(''.join('    | %s\n' % l for l in expected), end='')
                        print('  the program printed:')
                    print(''.join('    | %s\n' % l for l in actual), end='')
                failures += not ok
    print('README examples: %d passed, %d failed' % (count - failures, failures))
    return 1 if failures or count == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
