/*
 * Stands in for the COM start-up where there is no COM: InitLoaderThroughCom ignores its arguments
 * and throws an Error saying that Windows is needed.
 */
#include "support/error.h"
#include "tools/zetloader/com_run.h"

namespace zet::tools {

std::int16_t InitLoaderThroughCom(std::shared_ptr<host::Document> /*document*/,
                                  std::string& /*message*/, bool /*show_form*/,
                                  const MessageBoxSink& /*on_message_box*/,
                                  const ProgramStartSink& /*on_program_start*/) {
  throw Error("--com needs Windows: it calls the registered ZET_Loader.dll");
}

}  // namespace zet::tools
