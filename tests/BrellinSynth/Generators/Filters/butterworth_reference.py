# The outside design the Butterworth filters are held against: scipy's
# second-order sections of butter(N, 1000 Hz) at 48 kHz, low and high, N = 1
# to 8, and their magnitude at 64 frequencies from 10 Hz to 23.5 kHz (evenly
# spaced in octaves). One line each: order, response, frequency, dB.
import numpy as np
from scipy import signal

fs = 48000.0
frequencies = np.geomspace(10.0, 23500.0, 64)
for order in range(1, 9):
    for btype in ('low', 'high'):
        sos = signal.butter(order, 1000.0, btype, fs=fs, output='sos')
        _, h = signal.sosfreqz(sos, worN=frequencies, fs=fs)
        for f, value in zip(frequencies, h):
            print('%d %s %.17g %.17g' % (order, btype, f, 20.0 * np.log10(abs(value))))
