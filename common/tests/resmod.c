/* A resource-only module for the module table tests. */
int zv_common_test_resources_anchor;
