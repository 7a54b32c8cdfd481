#!/usr/bin/env python3
"""Checks what tools/run.sh shows while it builds: the progress of a build
(the whole first one) on standard error, nothing when nothing needs
building, and on standard output the program alone.

The script runs from a copy of tools/ in a temporary tree, with cmake and
deps.sh replaced by stand-ins that print what the real ones print (and
make a stand-in program), so no real build is needed."""
import os, stat, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

FAKE_CMAKE = r'''#!/bin/sh
# cmake -S <root> -B <build> ...  or  cmake --build <build> ...
if [ "$1" = "--build" ]; then
  build="$2"
  echo "[  4%] Checking includes against cmake/layers.txt"
  echo "[  4%] Built target zarn_layers"
  if [ ! -e "$build/ZarnGG" ] || [ -e "$build/stale" ]; then
    echo "[ 50%] Building CXX object CMakeFiles/zarn_base.dir/base/crc32.cpp.o"
    echo "[100%] Linking CXX executable ZarnGG"
    printf '#!/bin/sh\necho "the program: $*"\n' > "$build/ZarnGG"
    chmod +x "$build/ZarnGG"
    rm -f "$build/stale"
  fi
  echo "[100%] Built target ZarnGG"
  exit 0
fi
while [ $# -gt 0 ]; do [ "$1" = "-B" ] && build="$2"; shift; done
mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "-- The CXX compiler identification is GNU 12.2.0"
  touch "$build/CMakeCache.txt"
fi
echo "-- Configuring done"
echo "-- Build files have been written to: $build"
'''


def executable(path, text):
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def main():
    failures = []

    def expect(what, ok, detail=''):
        if not ok:
            failures.append(what + (': ' + detail if detail else ''))

    with tempfile.TemporaryDirectory(prefix='zarn-run-sh-') as tree:
        os.makedirs(os.path.join(tree, 'tools'))
        os.makedirs(os.path.join(tree, 'bin'))
        with open(os.path.join(ROOT, 'tools', 'run.sh')) as f:
            executable(os.path.join(tree, 'tools', 'run.sh'), f.read())
        executable(os.path.join(tree, 'tools', 'deps.sh'), '#!/bin/sh\nexit 0\n')
        executable(os.path.join(tree, 'bin', 'cmake'), FAKE_CMAKE)
        env = dict(os.environ, PATH=os.path.join(tree, 'bin') + os.pathsep + os.environ.get('PATH', ''))

        def run():
            return subprocess.run([os.path.join(tree, 'tools', 'run.sh'), 'list', 'quiet'], cwd=tree, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True)

        first = run()
        expect('first run succeeds', first.returncode == 0, first.stderr)
        expect('first run: standard output is the program alone', first.stdout == 'the program: list quiet\n',
               first.stdout)
        expect('first run: the configuration shows', 'The CXX compiler identification' in first.stderr, first.stderr)
        expect('first run: the build shows', 'Building CXX object' in first.stderr
               and 'Linking CXX executable ZarnGG' in first.stderr, first.stderr)
        expect('first run: the steps of every build do not', 'Built target' not in first.stderr
               and 'Checking includes' not in first.stderr, first.stderr)

        again = run()
        expect('nothing to build: quiet', again.stderr == '', again.stderr)
        expect('nothing to build: the program', again.stdout == 'the program: list quiet\n', again.stdout)

        open(os.path.join(tree, 'build', 'stale'), 'w').close()
        rebuilt = run()
        expect('a rebuild shows', 'Building CXX object' in rebuilt.stderr and 'Configuring' not in rebuilt.stderr,
               rebuilt.stderr)

    for f in failures:
        print('FAILED:', f)
    print('run.sh: %d checks failed' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
