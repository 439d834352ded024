# The text table tests read the demo folder that mkdemo writes.
drovane_use_test_demo(${TEST_TARGET})
