// The client's entry.
#include "app/client_main.hpp"

int main() {
    return sorvik::run_client();
}
