-- A student's answer database: operation question Q1 with its answer file
-- and two rules, and choice question Q2.
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,
  Zizezizidi_AssessmentItem_answer) values ('Q1',4,'777'),('Q2',1,'A');
insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_content,
  Zizezizidi_RUDMaterial_size,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('M1',x'6f6c64',777,'Q1');
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv,
  FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values ('R1','bold','Q1'),('R2','red','Q1');
