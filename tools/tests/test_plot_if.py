"""plot-if on the IF.pcm that ifrecord records from the simulator."""

import math
import os
import shutil

import numpy as np
import pytest

from conftest import assert_apart, assert_refused, listed, load_tool, peak_memory, read_png, run_program, run_tool

# The simulated IF (simulator/model/IfSignal.cpp): carriers in Hz and their
# amplitudes in sample units, the stronger first, and the tones that make
# their sidebands.
CARRIERS = [(32000, 9000), (41000, 2500)]
TONES = {32000: (400, 1000), 41000: (700, 1500)}


@pytest.fixture(scope="session")
def recording(run_folder):
    """A whole recording, made at the stream's fastest pace."""
    run_program("ifrecord", {"VKSIM_CODEC_RATE": "0"}, run_folder)
    recording = run_folder / "IF.pcm"
    assert recording.stat().st_size >= 1280000
    return recording


def plot(folder, *arguments):
    result = run_tool("plot-if", *arguments, folder=folder)
    assert result.returncode == 0, result.stderr
    return result


# The rate scales the frequencies the lines are found at; without one the
# simulated receiver's rate holds. Defaults: IF.pcm in, IF.png beside it.
@pytest.mark.parametrize("arguments, rate, picture, height", [
    ([], 256000, "IF.png", 900),
    (["IF.pcm", "--rate", "128000", "-o", "slow.png"], 128000, "slow.png", 900),
    (["--spectrogram"], 256000, "IF.png", 1300),
])
def test_the_strongest_lines_are_the_simulated_carriers(recording, tmp_path, arguments, rate, picture, height):
    shutil.copy(recording, tmp_path / "IF.pcm")
    lines = listed(plot(tmp_path, *arguments).stdout)
    bin_width = rate / 4096
    for (frequency, level), (carrier, amplitude) in zip(lines, CARRIERS):
        assert abs(frequency - carrier * rate / 256000) <= bin_width, lines
        # A sine's line reads its amplitude against full scale.
        assert float(level) == pytest.approx(20 * math.log10(amplitude / 32768), abs=0.5), lines
    read_png(tmp_path / picture, 1200, height)


def test_each_line_is_labelled_apart_in_a_detail_over_their_span(recording):
    figure, frequencies, _, lines, _ = load_tool("plot-if").plot(str(recording), 256000, False)
    whole, detail = figure.axes
    # The simulated carriers and their sidebands: ten lines, 31 to 42.5 kHz,
    # each labelled with its own frequency to the 0.1 kHz that bins of 62.5 Hz
    # give, not with its bin's centre to the Hz (32.375 for 32.4).
    assert len(lines) == 10
    signal = sorted(carrier + side * tone for carrier, tones in TONES.items()
                    for tone in tones for side in (-1, 1)) + [carrier for carrier, _ in CARRIERS]
    assert [text.get_text() for text in detail.texts] == [f"{hertz / 1e3:g}" for hertz in sorted(signal)]
    assert_apart(figure, detail.texts)
    low, high = detail.get_xlim()
    assert 29 < low < 31 and 42.5 < high < 45
    assert whole.get_xlim() == (0, 128)


# A label's last digit is no finer than the bin: a power of ten at or above
# its width, down to the Hz and up to tens of kHz, with no zero cut off a
# whole number.
@pytest.mark.parametrize("hertz, bin_width, label", [
    (32375, 62.5, "32.4"),      # the default rate's bins
    (31625, 31.25, "31.6"),     # --rate 128000
    (32000, 62.5, "32"),
    (32375, 1, "32.375"),       # --rate 4096: to the Hz
    (32375.4, 0.1, "32.3754"),
    (30000, 1000, "30"),
    (31625, 10000, "30"),
])
def test_a_label_has_the_precision_a_bin_gives(hertz, bin_width, label):
    assert load_tool("plot-if").kilohertz_label(hertz, bin_width) == label


def test_a_long_recording_is_read_in_bounded_memory(recording, tmp_path):
    """Today's few MB of a constant's worth; reading it whole took some 20
    times its size (1.3 GB for this one)."""
    long = tmp_path / "long.pcm"
    with open(long, "wb") as written:
        for _ in range(50):
            written.write(recording.read_bytes())
    try:
        code, megabytes = peak_memory("plot-if", long, "-o", tmp_path / "long.png")
        assert code == 0
        assert megabytes < 250
    finally:
        long.unlink()


def test_an_odd_trailing_byte_is_ignored_with_a_note(recording, tmp_path):
    odd = tmp_path / "odd.pcm"
    odd.write_bytes(recording.read_bytes() + b"\x7f")
    result = plot(tmp_path, odd)
    assert result.stderr.decode().splitlines() == [f"plot-if: {odd} ends in an odd byte, which is ignored"]
    assert result.stdout == plot(tmp_path, recording, "-o", tmp_path / "even.png").stdout


@pytest.mark.parametrize("arguments, message", [
    (["none.pcm"], "can't read none.pcm: No such file or directory"),
    (["empty.pcm"], "empty.pcm is empty"),
    (["IF.pcm", "--rate", "fast"], "--rate must be a positive number of samples per second, not 'fast'"),
    (["IF.pcm", "--rate", "0"], "--rate must be a positive number of samples per second, not '0'"),
    (["IF.pcm", "--rate", "-256000"], "--rate must be a positive number of samples per second, not '-256000'"),
    (["IF.pcm", "--rate", "nan"], "--rate must be a positive number of samples per second, not 'nan'"),
    (["IF.pcm", "-o", "none/IF.png"], "can't write none/IF.png: No such file or directory"),
    (["IF.pcm", "--rate", "1e-308"], "--rate must be from 1 to 1e+12 samples per second, not '1e-308'"),
])
def test_bad_input_is_refused(recording, tmp_path, arguments, message):
    shutil.copy(recording, tmp_path / "IF.pcm")
    (tmp_path / "empty.pcm").touch()
    before = sorted(os.listdir(tmp_path))
    assert_refused(run_tool("plot-if", *arguments, folder=tmp_path), f"plot-if: {message}", tmp_path, before)


@pytest.mark.parametrize("frames", [1, 100, 101, 250, 4097])
def test_the_spectra_summed_as_they_come_are_those_of_all_windows(frames):
    """In blocks of any size: the average of every window, and the
    spectrogram's rows averages of equal runs of windows, at most 100 of them."""
    tool = load_tool("plot-if")
    generator = np.random.default_rng(frames)
    windows = generator.normal(size=(frames, 8))
    spectra = tool.Spectra(8)
    done = 0
    while done < frames:
        block = generator.integers(1, 300)
        spectra.add(windows[done:done + block])
        done += block
    transform = np.fft.rfft(windows * spectra.window, axis=1)
    power = (transform.real ** 2 + transform.imag ** 2) * spectra.scale
    assert spectra.averaged() == pytest.approx(power.mean(axis=0))
    rows = spectra.spectrogram()
    assert len(rows) <= 100 and (frames <= 100) == (spectra.run == 1)
    expected = [power[start:start + spectra.run].mean(axis=0) for start in range(0, frames, spectra.run)]
    assert np.allclose(rows, expected)


def test_the_spectrum_has_no_half_width_ends_and_names_the_if(recording):
    """The bins at 0 and half the rate hold half a bin's noise and read 3 dB
    low: the curve leaves them out. The IF is marked where the carrier is."""
    figure, frequencies, spectrum, _, _ = load_tool("plot-if").plot(str(recording), 256000, False)
    whole = figure.axes[0]
    curve = next(line for line in whole.get_lines() if line.get_label() == "averaged power")
    assert list(curve.get_xdata()) == list(frequencies[1:-1] / 1e3)
    mark = next(line for line in whole.get_lines() if line.get_label().startswith("IF 32 kHz"))
    assert list(mark.get_xdata()) == [32, 32]
