/* The test resource module: the fixture fonts and nothing else. */
int zv_render_test_resources_anchor;
