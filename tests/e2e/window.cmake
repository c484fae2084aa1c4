# The real window under Xvfb, driven with xdotool and read back through the
# clipboard; screenshots of each state land in the build's test-artifacts.
sondo_e2e_test(window window_test.py ${CMAKE_BINARY_DIR}/test-artifacts/window)
