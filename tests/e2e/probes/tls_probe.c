/* GETs each address with libcurl's defaults (system CA bundle, peer and host checks on).
 * Prints one line per address, "status <code>" or "error <curl code> <text>";
 * exits 0 when every request got an answer, 1 otherwise. */
#include <curl/curl.h>
#include <stdio.h>

static size_t discard(char *data, size_t size, size_t count, void *user) {
    (void)data;
    (void)user;
    return size * count;
}

static int probe(const char *url) {
    CURL *curl = curl_easy_init();
    if (curl == NULL) {
        printf("error init\n");
        return 0;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        printf("status %ld\n", status);
    } else {
        printf("error %d %s\n", (int)rc, curl_easy_strerror(rc));
    }
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: tls_probe URL...\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int all = 1;
    for (int i = 1; i < argc; ++i)
        all &= probe(argv[i]);
    curl_global_cleanup();
    return all ? 0 : 1;
}
